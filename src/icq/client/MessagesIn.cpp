// TICQClient: incoming messages, SNAC(04,07) on message channels 1, 2 and 4,
// and the acknowledgement of channel-2 messages.
#include <algorithm>
#include <cstring>

#include "icq/client/ClientInternal.h"
#include "toolkit/Builders.h"
#include "toolkit/Conversions.h"
#include "platform/CodePage.h"

namespace kestrava {

namespace {

// A substring test, so a plug-in name matches when it holds the text anywhere: a name containing
// "Request For Contacts" also contains "Contacts".
bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Russian plug-in names, in the Windows-1251 bytes other clients send.
const std::string& FileRu() {
  // Built once, on the first call, and shared by every later call.
  static const std::string name = AnsiText("Файл");
  return name;
}
const std::string& RequestContactsRu() {
  static const std::string name = AnsiText("Запрос Контактов");
  return name;
}
const std::string& ContactsRu() {
  static const std::string name = AnsiText("Контакты");
  return name;
}
const std::string& UrlRu() {
  static const std::string name = AnsiText("Послать Ссылку на веб-страницу");
  return name;
}

}  // namespace

// The reader is always moved past the sender's user-info block; capabilities are noted only when
// the block told whether the sender takes Unicode and no read ran past the frame's end.
void TICQClient::NoteSenderCapabilities(FrameReader& r, const std::string& uin) {
  const std::optional<bool> unicode = r.SkipUserInfo();
  if (unicode && !r.overrun) NoteCapabilities(TextToNumber(uin), *unicode);
}

// Conversion comes before the empty test, so a text that turns empty as plain text is not raised.
void TICQClient::RaiseMessage(std::string text, const std::string& uin) {
  if (convertToPlaintext_) text = RtfToPlainText(text);
  if (!text.empty() && OnMessageRecv) OnMessageRecv(this, text, uin);
}

void TICQClient::HandleIncomingMessage(FrameReader& r) {
  const std::uint32_t cookie = r.Be32();
  // Eight bytes in all: the first four are kept as the cookie, the next two as the message id, and
  // the last two are skipped.
  const std::uint16_t msgId = static_cast<std::uint16_t>(r.Be16());
  r.Skip(2);
  const std::uint32_t channel = r.Be16();
  // Any other channel is dropped before the sender is even read.
  if (channel != 1 && channel != 2 && channel != 4) return;
  const std::string uin = r.Text8();
  if (channel == 1) HandleMessageChannel1(r, uin);
  else if (channel == 2) HandleMessageChannel2(r, uin, cookie, msgId);
  else HandleMessageChannel4(r, uin);
}

void TICQClient::HandleMessageChannel1(FrameReader& r, const std::string& uin) {
  NoteSenderCapabilities(r, uin);
  if (r.Be16() != 0x0002) return;  // message data
  r.Skip(4);                       // TLV length, type of the features TLV
  r.Skip(r.Be16());                // features
  r.Skip(2);                       // type of the text TLV
  const std::uint32_t length = r.Be16();
  const std::uint16_t charset = static_cast<std::uint16_t>(r.Be16());
  r.Skip(2);  // subset
  // The length word counts the charset and subset words as well, so a length of 9 gives 5 bytes of
  // text, and a length under 4 gives no text.
  std::string text = length < 4 ? std::string() : r.Bytes(static_cast<std::int32_t>(length - 4));
  if (r.overrun) return;  // the text runs past the frame's end
  // Character sets other than 0 and 3 are Unicode forms (UCS-2, UTF-8).
  const bool unicode = charset != kCharsetAscii && charset != 0x0003;
  // The form is noted from the raw bytes, before they are decoded to the local code page.
  NoteMessageForm(TextToNumber(uin), TextFormOf(text, unicode));
  RaiseMessage(DecodeMessageText(text, charset), uin);
}

void TICQClient::HandleMessageChannel2(FrameReader& r, const std::string& uin, std::uint32_t cookie,
                                       std::uint16_t msgId) {
  NoteSenderCapabilities(r, uin);
  // Any other TLV is stepped over by its length and nothing is raised.
  if (r.Be16() != 0x0005) {  // not rendezvous data
    r.Skip(r.Be16());
    return;
  }
  r.Skip(2);
  if (r.Be16() != 0) return;  // not a request
  // After the 24 skipped bytes, up to six TLVs are read; the loop stops at 0x2711, whose data
  // holds the message.
  r.Skip(24);                 // cookie copy and capability

  bool hasTlvF = false;
  bool extension = false;
  for (int i = 0; i < 6 && !extension; ++i) {
    switch (r.Be16()) {
      case 0x0003:
      // These TLVs are stepped over by their length word and a fixed-size value; 0x000F has only
      // its length word read and is remembered.
      case 0x0004: r.Skip(2 + 4); break;
      case 0x0005:
      case 0x000A: r.Skip(2 + 2); break;
      case 0x000F:
        r.Skip(2);
        hasTlvF = true;
        break;
      case 0x2711: extension = true; break;
      default: r.Skip(r.Be16()); break;
    }
  }
  // Without 0x2711 among the first six TLVs, nothing is raised or acknowledged.
  if (!extension) return;

  r.Skip(2);
  // The acknowledgement repeats these 47 bytes.
  std::uint8_t kept[47] = {};
  // The copy is clamped to the packet buffer, so bytes past its end stay zero in `kept`.
  const std::size_t at = r.Pos();
  if (at < PacketBufferSize)
    std::memcpy(kept, r.b.Data + at, std::min<std::size_t>(47, PacketBufferSize - at));
  if (r.Be8() != 0x1B) return;
  r.Skip(26);
  const std::uint16_t seq = static_cast<std::uint16_t>(r.Be16());
  r.Skip(16);
  const std::uint8_t type = static_cast<std::uint8_t>(r.Be8());
  const std::uint8_t flags = static_cast<std::uint8_t>(r.Be8());
  r.Skip(4);
  // Below, nothing is raised or acknowledged once a read has run past the
  // frame's end: those fields would be zeros, not what the peer sent.
  if (r.overrun) return;

  // Called only while `r` still holds this frame, because the cookie and channel are copied
  // straight from its data.
  auto acknowledge = [&] {
    SendBuilt([&](TPacketBuffer& out) {
      BufBeginFLAP(out, 2, flapSeq_);
      BufPutSNAC(out, 0x0004, 0x000B, 0, 0);
      BufPutBytes(out, r.b.Data + SnacHeaderSize, 10);  // cookie and channel
      BufPutText8(out, uin);
      BufPutBE(out, 3, 2);
      BufPutBytes(out, kept, sizeof kept);
      BufPutBE(out, 0, 4);
      // The own away text is sent only for a type with its top three bits set when TLV 0x000F was
      // seen; every other acknowledgement ends with the fixed bytes below.
      if ((type & 0xE0) == 0xE0 && hasTlvF) {
        BufPutTextLEZ(out, autoAwayMessage_);
      } else {
        static const std::uint8_t kEmptyReply[] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                   0x00, 0xFF, 0xFF, 0xFF, 0x00};
        BufPutBytes(out, kEmptyReply, sizeof kEmptyReply);
      }
      BufEndFLAP(out);
    });
  };

  auto fileRequest = [&](std::string description, std::string fileName, std::uint32_t size,
                         std::uint16_t port) {
    // Any read past the frame's end drops the request, so fields read as zeros are never passed
    // on.
    if (!OnFTRequest || r.overrun) return;
    TFTRequestRec rec;
    rec.ReqType = 1;
    rec.Cookie = cookie;
    rec.MsgID = msgId;
    rec.UIN = TextToNumber(uin);
    rec.Description = std::move(description);
    rec.FileName = std::move(fileName);
    rec.FileSize = size;
    rec.Seq = seq;
    rec.Port = port;
    OnFTRequest(this, rec);
  };

  // Without TLV 0x000F, the text is raised as an auto-message response; with it, nothing is raised
  // and the acknowledgement carries the own away text.
  if ((type & 0xE0) == 0xE0 && flags == 3) {
    if (!hasTlvF) {
      std::string text = r.Lnts();
      if (r.overrun) return;
      if (OnAutoMsgResponse) OnAutoMsgResponse(this, uin, msgId, type, text);
    }
    acknowledge();
    return;
  }
  // The old form has no port, so the request is raised with port 0, and it is not acknowledged.
  if (type == 0x03) {  // file request, old form
    std::string description = r.Lnts();
    r.Skip(4);
    std::string fileName = r.Lnts();
    std::uint32_t size = r.Le32();
    fileRequest(std::move(description), std::move(fileName), size, 0);
    return;
  }
  if (type == 0x1A) {  // plug-in message
    r.Lnts();
    r.Skip(20);
    const std::string name = r.Text32Le();
    // File requests return before any acknowledgement. The contact tests below run in order,
    // because "Contacts" would also match a request for contacts.
    if (Contains(name, "File") || Contains(name, FileRu())) {
      r.Skip(19);
      std::string description = r.Text32Le();
      const std::uint16_t port = static_cast<std::uint16_t>(r.Be16());
      r.Skip(2);
      std::string fileName = r.Text16();
      const std::uint32_t size = r.Be32();
      fileRequest(std::move(description), std::move(fileName), size, port);
      return;
    }
    if (Contains(name, "Request For Contacts") || Contains(name, RequestContactsRu())) {
      r.Skip(19);
      const std::string reason = r.Text32Le();
      if (r.overrun) return;
      if (OnContactListRequest) OnContactListRequest(this, uin, reason);
    } else if (Contains(name, "Contacts") || Contains(name, ContactsRu())) {
      r.Skip(4);
      const std::string text = r.Text32Le();
      if (r.overrun) return;
      std::vector<std::string> list;
      ParseContactPairs(text, list);
      if (OnContactListRecv) OnContactListRecv(this, uin, std::move(list));
    } else if (Contains(name, "Web Page Address (URL)") || Contains(name, UrlRu())) {
      r.Skip(19);
      const std::string text = r.Text32Le();
      if (r.overrun) return;
      std::string description, url;
      SplitUrlText(text, description, url, 255);
      if (OnURLRecv) OnURLRecv(this, description, url, uin);
    }
    // A plug-in whose name matches none of these is still acknowledged, with nothing raised.
    if (r.overrun) return;
    acknowledge();
    return;
  }
  std::string text = r.Lnts();
  if (r.overrun) return;
  // A plain text may be UTF-8, marked so after its colours.
  const bool utf8 = type == 0x01 && r.Utf8Mark();
  // The acknowledgement goes out even for an empty text or a type that raises nothing.
  acknowledge();
  if (text.empty()) return;
  if (type == 0x01) {
    NoteMessageForm(TextToNumber(uin), TextFormOf(text, utf8));
    RaiseMessage(utf8 ? Utf8ToAnsi(text) : std::move(text), uin);
  } else if (type == 0x04) {
    std::string description, url;
    SplitUrlText(text, description, url);
    if (OnURLRecv) OnURLRecv(this, description, url, uin);
  }
}

void TICQClient::HandleMessageChannel4(FrameReader& r, const std::string& uin) {
  // The sender's user-info block, then the message TLVs up to the end of
  // the frame: TLV 0x0005 holds the message; others (0x0006, the server's
  // "stored" mark, and the like) are stepped over by their length.
  NoteSenderCapabilities(r, uin);
  for (;;) {
    // The loop stops once fewer than 4 bytes remain for a TLV header: with a frame length of 100
    // and the reader at 97, 101 exceeds 100 and nothing is raised.
    if (r.overrun || r.Pos() + 4u > r.length) return;  // no message TLV
    const std::uint32_t type = r.Be16();
    const std::uint32_t length = r.Be16();
    if (type == 0x0005) break;
    r.Skip(length);
  }
  r.Le32();  // sender UIN again
  const std::uint32_t typeWord = r.Le16();
  std::string text = r.Lnts();
  if (r.overrun) return;  // the text runs past the frame's end

  if (typeWord == 0x001A) {  // plug-in message: an SMS reply?
    r.Skip(20);
    // Only an "ICQSMS" plug-in is handled; every other plug-in message on this channel is dropped.
    if (!Contains(r.Text32Le(), "ICQSMS")) return;
    r.Skip(7);
    const std::uint32_t length = r.Le32();
    const std::string xml =
        length > 0x7FFFFFFF ? std::string() : r.Bytes(static_cast<std::int32_t>(length));
    if (r.overrun) return;
    if (OnSMSReply)
      OnSMSReply(this, TagContent("source", xml), TagContent("sender", xml),
                 TagContent("time", xml), Utf8ToAnsi(TagContent("text", xml)));
    return;
  }
  // Authorisation messages are offered first, before empty texts are dropped.
  if (HandleAuthorizationMessage(typeWord, text, uin)) return;
  if (text.empty()) return;
  switch (typeWord) {
    case 0x0001:
      NoteMessageForm(TextToNumber(uin), TextFormOf(text, false));
      RaiseMessage(std::move(text), uin);
      break;
    case 0x0004: {
      std::string description, url;
      SplitUrlText(text, description, url);
      if (OnURLRecv) OnURLRecv(this, description, url, uin);
      break;
    }
    case 0x000D: HandleWebPager(text); break;
    default: break;
  }
}

}  // namespace kestrava
