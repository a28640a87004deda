// Message text forms: the Unicode capability, UCS-2 from Windows-1251, and
// the cutting of long texts into messages.
#include "toolkit/MessageText.h"

#include <algorithm>

#include "platform/CodePage.h"

namespace kestrava {

// The 16 bytes HasUnicodeCapability searches for; sizeof this array supplies that length there.
const std::uint8_t kCapUnicodeMessages[16] = {0x09, 0x46, 0x13, 0x4E, 0x4C, 0x7F, 0x11, 0xD1,
                                              0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};

namespace {

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool HasUnicodeCapability(std::string_view capabilities) {
  const std::string_view id(reinterpret_cast<const char*>(kCapUnicodeMessages),
                            sizeof kCapUnicodeMessages);
  // Searches the whole capability run for the 16 bytes; an empty run gives false.
  return capabilities.find(id) != std::string_view::npos;
}

bool IsUtf8TextMark(std::string_view mark) {
  // Lengths must match first. Then each mark character, upper-cased, must equal the stored one, so
  // lower-case hex letters in the mark still match.
  return mark.size() == kUtf8TextMark.size() &&
         std::equal(mark.begin(), mark.end(), kUtf8TextMark.begin(),
                    [](char a, char b) { return Upper(a) == b; });
}

bool ReadUtf8TextMark(TPacketBuffer& buf, std::size_t end) {
  end = std::min<std::size_t>(end, PacketBufferSize);
  // Needs 12 bytes before end: 8 for the two colours and 4 for the length. end is first clamped to
  // the buffer size.
  if (std::size_t{buf.Cursor} + 12 > end) return false;
  // The cursor moves before any later check can fail, so on false it may already have advanced by
  // 8 or 12 bytes.
  buf.Cursor = static_cast<std::uint16_t>(buf.Cursor + 8);  // text and background colours
  const std::uint32_t length = BufGetLE(buf, 4);
  // The GUID text, perhaps with a closing zero.
  if (length < kUtf8TextMark.size() || length > kUtf8TextMark.size() + 1 ||
      buf.Cursor + std::size_t{length} > end)
    return false;
  std::string mark = BufGetBytes(buf, static_cast<std::int32_t>(length));
  // A 39-byte mark loses only a trailing zero; any other 39th byte keeps it 39 long, and
  // IsUtf8TextMark then rejects it.
  if (mark.size() > kUtf8TextMark.size() && mark.back() == '\0') mark.pop_back();
  return IsUtf8TextMark(mark);
}

TTextForm TextFormOf(std::string_view raw, bool unicode) {
  if (unicode) return TTextForm::Unicode;
  const bool eightBit = std::any_of(raw.begin(), raw.end(),
                                    [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
  // One byte above 0x7F anywhere is enough to make the text CodePage rather than Ascii.
  return eightBit ? TTextForm::CodePage : TTextForm::Ascii;
}

std::string AnsiToUcs2Be(std::string_view ansi) {
  return Utf16ToUcs2Be(CodePageToUtf16(ansi, CodePage::Win1251));
}

std::vector<std::string_view> SplitMessageText(std::string_view text, std::size_t maxChars) {
  // A maxChars of 0 becomes 1, so each pass removes at least one byte and the loop ends.
  maxChars = std::max<std::size_t>(maxChars, 1);
  std::vector<std::string_view> pieces;
  while (text.size() > maxChars) {
    // text[cut] exists, since the text is longer than maxChars.
    std::size_t cut = maxChars;
    // Scans back only to half of maxChars, looking for the end of a line-break run. For
    // "abcdef\r\nghijk" with maxChars 10, p runs from 10 down to 5 and stops at 8 (text[7] is LF,
    // text[8] is 'g'), giving "abcdef\r\n".
    for (std::size_t p = maxChars; p > 0 && p * 2 >= maxChars; --p) {
      if (IsLineBreak(text[p - 1]) && !IsLineBreak(text[p])) {
        cut = p;
        break;
      }
    }
    // With no break found, a cut between CR and LF moves back one byte so the pair stays in the
    // next piece; cut > 1 keeps the piece non-empty.
    if (cut == maxChars && cut > 1 && text[cut - 1] == '\r' && text[cut] == '\n') --cut;
    pieces.push_back(text.substr(0, cut));
    text.remove_prefix(cut);
  }
  pieces.push_back(text);
  return pieces;
}

}  // namespace kestrava
