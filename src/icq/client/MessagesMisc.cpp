// TICQClient: the acknowledgements that arrive for sent messages, web-pager
// texts, and the text helpers the message readers share.
#include <algorithm>
#include <cstdio>

#include "icq/client/ClientInternal.h"
#include "toolkit/Conversions.h"
#include "platform/CodePage.h"

namespace kestrava {

namespace {

// Copy(s, index, count) with 1-based index, clamped to the text.
std::string CopyText(const std::string& s, long index, long count) {
  // Because a count of zero or less gives an empty text, a `PosOf` miss (0, so count -1) yields
  // nothing. A count past the end is cut off, so ("abc", 2, 5) gives "bc".
  if (index < 1) index = 1;
  if (count <= 0 || index > static_cast<long>(s.size())) return std::string();
  return s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

// 1-based position of `part` in `s`, 0 when absent.
long PosOf(std::string_view part, const std::string& s) {
  std::size_t p = s.find(part);
  return p == std::string::npos ? 0 : static_cast<long>(p) + 1;
}

}  // namespace

std::string DottedAddress(const std::uint8_t bytes[4]) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}

// Splits at the first 0xFE byte and cuts only the URL to `urlLimit`, so "a\xFEb" gives "a" and
// "b".
void SplitUrlText(const std::string& text, std::string& description, std::string& url,
                  std::size_t urlLimit) {
  // Without a separator the description is empty and the URL is the text.
  const std::size_t sep = text.find('\xFE');
  if (sep == std::string::npos) {
    description.clear();
    url = text.substr(0, urlLimit);
    return;
  }
  description = text.substr(0, sep);
  url = text.substr(sep + 1, urlLimit);
}

std::string DecodeMessageText(const std::string& raw, std::uint16_t charset) {
  switch (charset) {
    case 0x0000:
    case 0x0003: return raw;
    // UCS-2 big-endian text is widened to UTF-16 and then converted to Windows-1251.
    case 0x0002: return Utf16ToCodePage(Ucs2BeToUtf16(raw), CodePage::Win1251, '?');
    default: return Utf8ToAnsi(raw);
  }
}

void TICQClient::HandlePeerAck(FrameReader& r) {
  r.Skip(4);
  const std::uint16_t id = static_cast<std::uint16_t>(r.Be16());
  r.Skip(4);
  const std::string uin = r.Text8();
  r.Skip(2 + 45);
  const std::uint8_t type = static_cast<std::uint8_t>(r.Be8());
  r.Skip(1);
  const std::uint8_t accept = static_cast<std::uint8_t>(r.Be8());
  r.Skip(3);
  if (r.overrun) return;
  // Only these accept codes are raised; any other acknowledgement is ignored.
  switch (accept) {
    case 0:
    case 4:
    case 9:
    case 10:
    case 12:
    case 14: break;
    default: return;
  }
  if ((type & 0xE0) == 0xE0) {
    const std::string text = r.Lnts();
    if (r.overrun) return;
    if (OnAutoMsgResponse) OnAutoMsgResponse(this, uin, id, type, text);
  } else {
    // A reply text follows only when the accept code is not 0.
    const std::string text = accept != 0 ? r.Lnts() : std::string();
    if (r.overrun) return;
    if (OnAdvancedMsgAck) OnAdvancedMsgAck(this, uin, id, accept, text);
  }
}

void TICQClient::HandleServerAck(FrameReader& r) {
  r.Skip(4);
  const std::uint32_t low = r.Be32();
  r.Skip(2);
  const std::string uin = r.Text8();
  if (r.overrun) return;
  // The message id is taken from the low 16 bits of the second cookie word.
  if (OnMsgAck) OnMsgAck(this, uin, static_cast<std::uint16_t>(low & 0xFFFF));
}

void TICQClient::HandleWebPager(const std::string& text) {
  // name 0xFE ?? email 0xFE ... "IP: a.b.c.d" CR LF message
  std::string s = text;
  const std::string name = CopyText(s, 1, PosOf("\xFE", s) - 1);
  // Three bytes are removed past the name: the separator and two more. Past the email, only the
  // email is removed, so its separator stays.
  s.erase(0, std::min(s.size(), name.size() + 3));
  const std::string email = CopyText(s, 1, PosOf("\xFE", s) - 1);
  s.erase(0, std::min(s.size(), email.size()));
  const long ipAt = PosOf("IP:", s) + 4;
  const std::string ip = CopyText(s, ipAt, PosOf("\r", s) - ipAt);
  std::string message = CopyText(s, PosOf("\n", s) + 1, static_cast<long>(s.size()));
  if (convertToPlaintext_) message = RtfToPlainText(message);
  if (OnWPagerRecv) OnWPagerRecv(this, name, email, ip, message);
}

}  // namespace kestrava
