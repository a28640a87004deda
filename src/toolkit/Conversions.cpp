// UTF-8 to Windows-1251, status classes, time stamps, base64 and the text
// extractors. Rich text lives in ConversionsRtf.cpp.
#include "toolkit/Conversions.h"

#include <array>

#include "platform/CodePage.h"

namespace kestrava {

// ---- UTF-8 -----------------------------------------------------------------

namespace {

// Length of the sequence a lead byte opens; masks tested from the longest.
std::size_t SequenceLength(unsigned char lead) {
  if ((lead & 0xFC) == 0xFC) return 6;
  if ((lead & 0xF8) == 0xF8) return 5;
  if ((lead & 0xF0) == 0xF0) return 4;
  if ((lead & 0xE0) == 0xE0) return 3;
  if ((lead & 0xC0) == 0xC0) return 2;
  return 1;  // 0x80..0xBF: a stray continuation byte
}

}  // namespace

std::string Utf8SequenceToAnsi(std::string_view sequence) {
  std::u16string wide = Utf8ToUtf16(sequence);
  // The decoded text is read as a zero-terminated string: a zero unit (a 0x00
  // byte taken as a continuation) ends it.
  const std::size_t zero = wide.find(u'\0');
  if (zero != std::u16string::npos) wide.resize(zero);
  return Utf16ToCodePage(wide, CodePage::Win1251);
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = b < 0x80 ? 1 : SequenceLength(b);
    if (length == 1) {
      out.push_back(utf8[i]);
      ++i;
      continue;
    }
    // The bytes after the lead are taken whatever their value; a sequence cut
    // off by the end of the input is dropped.
    if (utf8.size() - i < length) break;
    out += Utf8SequenceToAnsi(utf8.substr(i, length));
    i += length;
  }
  return out;
}

// ---- Status ----------------------------------------------------------------

std::uint32_t CanonicalStatus(std::uint32_t status) {
  if (status == kStatusOffline) return kStatusOffline;
  if ((status & 0x13) == 0x13) return 0x13;
  if ((status & 0x11) == 0x11) return 0x11;
  if ((status & 0x05) == 0x05) return 0x05;
  if (status & 0x10) return 0x11;
  if (status & 0x01) return 0x01;
  if (status & 0x100) return 0x100;
  if (status & 0x20) return 0x20;
  if (status & 0x04) return 0x05;
  return 0;
}

// ---- Time ------------------------------------------------------------------

TDateTime UnixTimeToDateTime(std::int64_t unixSeconds) {
  constexpr double kSecondsPerDay = 86400.0;
  constexpr double kUnixEpochDay = 25569.0;  // 1970-01-01 counted from 1899-12-30
  return static_cast<double>(unixSeconds) / kSecondsPerDay + kUnixEpochDay;
}

// ---- Base64 ----------------------------------------------------------------

namespace {
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

std::string Base64EncodeGroup(std::string_view group) {
  const std::size_t n = group.size() < 3 ? group.size() : 3;
  if (n == 0) return {};
  std::array<unsigned char, 3> bytes{};
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(group[i]);
  const std::uint32_t bits =
      (std::uint32_t{bytes[0]} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[2];
  std::string out(4, '=');
  for (std::size_t i = 0; i <= n; ++i) out[i] = kBase64Alphabet[(bits >> (18 - 6 * i)) & 0x3F];
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) out += Base64EncodeGroup(bytes.substr(i, 3));
  return out;
}

// ---- Extractors ------------------------------------------------------------

std::string TagContent(std::string_view name, std::string_view text) {
  // Built with append: g++ 12 at -O3 misreads "<" + std::string(...) as an
  // overlapping copy.
  const std::string open = std::string("<").append(name).append(">");
  const std::string close = std::string("</").append(name).append(">");
  const std::size_t p1 = text.find(open);
  const std::size_t p2 = text.find(close);
  // Without an opening tag there is no content (the position arithmetic
  // would otherwise cut an arbitrary piece out of the text).
  if (p1 == std::string_view::npos || p2 == std::string_view::npos) return {};
  const std::size_t start = p1 + open.size();
  if (p2 <= start) return {};
  return std::string(text.substr(start, p2 - start));
}

void ParseContactPairs(std::string_view text, std::vector<std::string>& list) {
  constexpr char kSeparator = '\xFE';
  const std::size_t first = text.find(kSeparator);
  // No separator: the whole text is the count field. A separator in one of
  // the last two places leaves no room for a pair.
  if (first == std::string_view::npos || first + 2 >= text.size()) return;
  int separators = 0;
  std::string name;
  std::string value;
  for (std::size_t i = first + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c != kSeparator) {
      (separators % 2 == 1 ? value : name).push_back(c);
      continue;
    }
    if (++separators == 2) {
      if (!name.empty() && !value.empty()) list.push_back(name + "=" + value);
      name.clear();
      value.clear();
      separators = 0;
    }
  }
}

}  // namespace kestrava
