// Message text forms: cutting a long text into messages, and the UTF-8 mark
// after a plain message's colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/MessageText.h"

namespace kestrava {
namespace {

// Each case gives a text, a limit in characters and the exact pieces expected. A piece ends just
// after the last line end that falls in the second half of the limit, or else exactly at the
// limit, and a CR LF pair is never split. With "ab\rcd\ref\rgh" and limit 7, the first seven
// characters are "ab\rcd\re"; the last line end among them is at index 5, in the second half, so
// the first piece is "ab\rcd\r". In "a\rbcdefghij" the only line end is at index 1, too early, so
// the cut falls at 6.
TEST(MessageText, LongTextsAreCutAfterALineInTheSecondHalfOrAtTheLimit) {
  const struct {
    const char* name;
    std::string text;
    std::size_t maxChars;
    std::vector<std::string> pieces;
  } cases[] = {
      {"fits", "abc\rdef", 7, {"abc\rdef"}},
      {"empty", "", 4, {""}},
      {"after the last line end in reach", "ab\rcd\ref\rgh", 7, {"ab\rcd\r", "ef\rgh"}},
      {"a run of line ends stays whole", "abc\r\r\ndefg", 6, {"abc\r\r\n", "defg"}},
      {"a run of line ends past the limit: at the limit",
       "abcd\r\r\r\refgh",
       6,
       {"abcd\r\r", "\r\refgh"}},
      {"a line end in the first half is too early", "a\rbcdefghij", 6, {"a\rbcde", "fghij"}},
      {"no line end: at the limit", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"never between CR and LF", "abcdefg\r\nhij", 8, {"abcdefg", "\r\nhij"}},
      {"a limit of 0 counts as 1", "ab", 0, {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> pieces;
    // The pieces are copied into strings so that one vector comparison checks their number, order
    // and contents together.
    for (std::string_view p : SplitMessageText(c.text, c.maxChars)) pieces.emplace_back(p);
    EXPECT_EQ(pieces, c.pieces);
  }
}

TEST(MessageText, TheUtf8MarkIsReadWithinThePacketOnly) {
  // Builds a packet of 8 colour bytes, a 4-byte declared length and then the tail. It returns the
  // buffer together with the offset just past the tail.
  auto packet = [](std::string_view tail, std::uint32_t declared) {
    TPacketBuffer buf;
    std::size_t at = 0;
    for (int i = 0; i < 8; ++i) buf.Data[at++] = 0xEE;  // the colours
    // The declared length is stored low byte first, so 38 becomes 26 00 00 00.
    for (int i = 0; i < 4; ++i) buf.Data[at++] = static_cast<std::uint8_t>(declared >> (8 * i));
    for (char ch : tail) buf.Data[at++] = static_cast<std::uint8_t>(ch);
    return std::make_pair(buf, at);
  };
  const std::string mark(kUtf8TextMark);
  const struct {
    const char* name;
    std::string tail;
    std::uint32_t declared;
    std::ptrdiff_t cutBy;  // bytes of the packet left out at its end
    bool utf8;
  } cases[] = {
      {"the mark", mark, 38, 0, true},
      {"with a closing zero", mark + '\0', 39, 0, true},
      {"another GUID", "{97B12751-243C-4334-AD22-D6ABF73F1492}", 38, 0, false},
      {"the packet ends inside it", mark, 38, 1, false},
      {"a length past the packet", mark, 0xFFFFFFFF, 0, false},
      {"only the colours", "", 0, 4, false},
  };
  // The mark counts only when the declared length and the bytes inside the given end both match. A
  // cut of even one byte, or a length reaching past the end, gives false.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [buf, end] = packet(c.tail, c.declared);
    // The lambda writes Data directly rather than through the cursor, so the read start is set
    // here.
    buf.Cursor = 0;
    // In "only the colours" the packet is 12 bytes and the cut of 4 leaves an end of 8, so even
    // the length field lies outside the packet.
    EXPECT_EQ(ReadUtf8TextMark(buf, end - static_cast<std::size_t>(c.cutBy)), c.utf8);
  }
}

}  // namespace
}  // namespace kestrava
