// Conversions between the Windows 8-bit code pages, UTF-8, UTF-16 and UCS-2BE.
#include "platform/CodePage.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/CodePageTables.h"

namespace kestrava {

namespace {

using codepage_detail::UpperHalf;

// Win1250 and Win1252 get their own tables; Win1251 and any other value fall through to the
// Win1251 table.
const UpperHalf& TableOf(CodePage cp) {
  switch (cp) {
    case CodePage::Win1250: return codepage_detail::kWin1250;
    case CodePage::Win1252: return codepage_detail::kWin1252;
    case CodePage::Win1251: break;
  }
  return codepage_detail::kWin1251;
}

// Unit -> byte for the upper half, sorted by unit for a binary search.
using ReverseTable = std::array<std::pair<char16_t, unsigned char>, 128>;

// Entry i pairs the unit forward[i] with byte 0x80+i, so the unit at forward[5] maps back to 0x85.
// Sorting pairs orders by unit, then by byte, which lets ByteFor binary-search on the unit.
constexpr ReverseTable MakeReverse(const UpperHalf& forward) {
  ReverseTable r{};
  for (std::size_t i = 0; i < forward.size(); ++i) {
    r[i] = {forward[i], static_cast<unsigned char>(0x80 + i)};
  }
  std::sort(r.begin(), r.end());
  return r;
}

constexpr ReverseTable kReverse1250 = MakeReverse(codepage_detail::kWin1250);
constexpr ReverseTable kReverse1251 = MakeReverse(codepage_detail::kWin1251);
constexpr ReverseTable kReverse1252 = MakeReverse(codepage_detail::kWin1252);

const ReverseTable& ReverseOf(CodePage cp) {
  switch (cp) {
    case CodePage::Win1250: return kReverse1250;
    case CodePage::Win1252: return kReverse1252;
    case CodePage::Win1251: break;
  }
  return kReverse1251;
}

// The byte for `unit` in the page, or -1 when the page has none.
int ByteFor(const ReverseTable& reverse, char16_t unit) {
  // Units below 0x80 map to the same byte in every page, so only the upper half is searched.
  if (unit < 0x80) return unit;
  // Only the unit is compared. If a unit appears twice in a table, the lowest byte is found first,
  // because ties were sorted by byte.
  auto it = std::lower_bound(reverse.begin(), reverse.end(), unit,
                             [](const auto& entry, char16_t u) { return entry.first < u; });
  if (it == reverse.end() || it->first != unit) return -1;
  return it->second;
}

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

constexpr char16_t kReplacement = 0xFFFD;

// Writes 1 to 4 bytes by the size of the code point. For example, U+00E9 gives
// 0xC0|(0xE9>>6)=0xC3, then 0x80|(0xE9&0x3F)=0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// For U+1F600, subtracting 0x10000 leaves 0xF600. Its top ten bits (0x3D) give 0xD83D and its low
// ten bits (0x200) give 0xDE00.
void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// Decodes one well-formed UTF-8 sequence at text[pos]. Returns its length
// (1..4) and the code point, or 0 when the bytes there are malformed. The
// second byte's range excludes overlong forms, surrogates and values above
// U+10FFFF, as the Unicode table of well-formed sequences does.
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& cp) {
  // Reads relative to pos. Bytes past the first are read only after the length check below.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t length = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  // Lead bytes 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and above go past U+10FFFF,
  // so both land in the malformed branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
    // After 0xE0 the second byte must be at least 0xA0, which excludes overlong forms. After 0xED
    // it may be at most 0x9F, which excludes surrogates. 0xF0 and 0xF4 do the same for overlong
    // forms and the U+10FFFF limit.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed. pos is below the size, so the
  // subtraction cannot wrap.
  if (text.size() - pos < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(i);
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return length;
}

}  // namespace

// Produces one unit per byte, so the output length equals the input length.
std::u16string CodePageToUtf16(std::string_view bytes, CodePage cp) {
  const UpperHalf& table = TableOf(cp);
  std::u16string out;
  out.resize(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out[i] = b < 0x80 ? static_cast<char16_t>(b) : table[b - 0x80];
  }
  return out;
}

std::string Utf16ToCodePage(std::u16string_view text, CodePage cp, char replacement) {
  const ReverseTable& reverse = ReverseOf(cp);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    // A valid pair uses two units and gives one replacement byte. A lone surrogate goes through
    // ByteFor and becomes the replacement unless the table holds it.
    if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // No 8-bit page holds a character outside the basic plane.
      out.push_back(replacement);
      ++i;
      continue;
    }
    const int b = ByteFor(reverse, u);
    out.push_back(b < 0 ? replacement : static_cast<char>(b));
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(utf8, pos, cp);
    // Skips only one byte, so every byte of a broken sequence gets its own U+FFFD. For example, a
    // trailing "\xE2\x82" fails the length check at 0xE2, then 0x82 is not a lead byte, which
    // yields two replacements.
    if (length == 0) {
      out.push_back(kReplacement);
      ++pos;
    } else {
      AppendUtf16(out, cp);
      pos += length;
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // For D83D DE00, (0x3D<<10) + 0x200 + 0x10000 gives 0x1F600.
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      AppendUtf8(out, cp);
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

std::u16string Ucs2BeToUtf16(std::string_view bytes) {
  std::u16string out;
  // Two bytes per unit, high byte first. An odd trailing byte is dropped.
  out.resize(bytes.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto hi = static_cast<unsigned char>(bytes[2 * i]);
    const auto lo = static_cast<unsigned char>(bytes[2 * i + 1]);
    out[i] = static_cast<char16_t>((hi << 8) | lo);
  }
  return out;
}

std::string Utf16ToUcs2Be(std::u16string_view text) {
  std::string out;
  // Surrogates are written as they stand, so a pair stays two 16-bit units.
  out.resize(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out[2 * i] = static_cast<char>(text[i] >> 8);
    out[2 * i + 1] = static_cast<char>(text[i] & 0xFF);
  }
  return out;
}

// Runs UTF-8 through UTF-16 into the page with the default replacement. Malformed input first
// becomes U+FFFD, which then becomes the replacement unless the page holds it.
std::string AnsiText(std::string_view utf8, CodePage cp) {
  return Utf16ToCodePage(Utf8ToUtf16(utf8), cp);
}

}  // namespace kestrava
