// Code pages, UTF-8, UCS-2BE: every byte of each page, known characters,
// malformed UTF-8 and the literal-text helper.
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kestrava {
namespace {

// The three single-byte pages that the table-driven tests below walk; a page added here goes
// through the full 256-byte round trip and the distinct-unit check.
const CodePage kPages[] = {CodePage::Win1250, CodePage::Win1251, CodePage::Win1252};

// Bytes 0x00 to 0xFF in order, so index b of a decoded result is the unit for byte b, and an ASCII
// unit can be compared straight with its index.
std::string AllBytes() {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  return all;
}

// One unit per byte, ASCII unchanged and no two bytes sharing a unit together make each page a
// one-to-one map on 256 values; only then can encoding back restore every byte exactly.
TEST(CodePageTest, EveryByteSurvivesARoundTripAndMapsToADistinctUnit) {
  const std::string all = AllBytes();
  for (CodePage cp : kPages) {
    // Failures carry the page's enum value, so a mismatch names the page that produced it.
    SCOPED_TRACE(static_cast<int>(cp));
    const std::u16string units = CodePageToUtf16(all, cp);
    ASSERT_EQ(units.size(), 256u);
    for (int b = 0; b < 0x80; ++b) EXPECT_EQ(units[b], b) << "ASCII byte " << b;
    // Sorting a copy and checking that std::unique moves nothing finds duplicates without changing
    // the index-to-byte order of units.
    std::u16string sorted = units;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "two bytes share a unit";
    EXPECT_EQ(Utf16ToCodePage(units, cp), all);
    // And through UTF-8, the way texts travel between layers.
    EXPECT_EQ(AnsiText(Utf16ToUtf8(units), cp), all);
  }
}

// Each row is checked both ways, so a pair must hold for decoding and encoding alike; rows whose
// unit equals the byte value cover bytes the page leaves undefined.
TEST(CodePageTest, KnownCharacters) {
  struct Case {
    CodePage cp;
    unsigned char byte;
    char16_t unit;
  };
  const Case cases[] = {
      {CodePage::Win1251, 0xC0, u'А'},   {CodePage::Win1251, 0xFF, u'я'},
      {CodePage::Win1251, 0xA8, u'Ё'},   {CodePage::Win1251, 0xB8, u'ё'},
      {CodePage::Win1251, 0xB9, u'№'},   {CodePage::Win1251, 0x88, u'€'},
      {CodePage::Win1251, 0xA5, u'Ґ'},   {CodePage::Win1251, 0xB3, u'і'},
      {CodePage::Win1251, 0x98, 0x0098},  // undefined: same value
      {CodePage::Win1250, 0xF5, u'ő'},   {CodePage::Win1250, 0x8A, u'Š'},
      {CodePage::Win1250, 0xA3, u'Ł'},   {CodePage::Win1250, 0xFF, u'˙'},
      {CodePage::Win1250, 0x81, 0x0081}, {CodePage::Win1250, 0x98, 0x0098},
      {CodePage::Win1252, 0x80, u'€'},   {CodePage::Win1252, 0x9F, u'Ÿ'},
      {CodePage::Win1252, 0xE6, u'æ'},   {CodePage::Win1252, 0x83, u'ƒ'},
      {CodePage::Win1252, 0x8D, 0x008D}, {CodePage::Win1252, 0x9D, 0x009D},
  };
  for (const Case& c : cases) {
    const std::string byte(1, static_cast<char>(c.byte));
    // std::hex makes the failure message print the byte in hex.
    EXPECT_EQ(CodePageToUtf16(byte, c.cp), std::u16string(1, c.unit)) << std::hex << int(c.byte);
    EXPECT_EQ(Utf16ToCodePage(std::u16string(1, c.unit), c.cp), byte) << std::hex << int(c.byte);
  }
}

// The default replacement is '?', and a third argument replaces it.
TEST(CodePageTest, CharactersOutsideThePageBecomeTheReplacement) {
  // 'Я' is not in 1252, 'ő' not in 1251; a surrogate pair is one character;
  // a lone surrogate is one too.
  EXPECT_EQ(Utf16ToCodePage(u"aЯb", CodePage::Win1252), "a?b");
  EXPECT_EQ(Utf16ToCodePage(u"ő", CodePage::Win1251, '_'), "_");
  // The surrogate pair counts as one character, so the output is three bytes, not four.
  EXPECT_EQ(Utf16ToCodePage(u"x\U0001F600y", CodePage::Win1251), "x?y");
  // A high surrogate followed by a unit that is not a low one is replaced alone, and the 'z' after
  // it is still kept.
  EXPECT_EQ(Utf16ToCodePage(std::u16string{u'\xD800', u'z'}, CodePage::Win1251), "?z");
}

// The first two calls pass no page, and their expected bytes match the Win1251 rows of
// KnownCharacters (0xA8 for 'Ё', 0xB9 for '№'), so these calls use that page.
TEST(CodePageTest, AnsiTextGivesTheCodePageBytesOfASourceLiteral) {
  EXPECT_EQ(AnsiText("Закачано"), "\xC7\xE0\xEA\xE0\xF7\xE0\xED\xEE");
  // The literal is split because a hex escape takes every hex digit after it, and "\xB95" would
  // read as one escape.
  EXPECT_EQ(AnsiText("Ёж №5"),
            "\xA8\xE6 \xB9"
            "5");
  EXPECT_EQ(AnsiText("Příliš", CodePage::Win1250),
            "P\xF8\xED"
            "li\x9A");
  EXPECT_EQ(AnsiText("Ærø €", CodePage::Win1252), "\xC6r\xF8 \x80");
  EXPECT_EQ(AnsiText(""), "");
}

// The text sits at encoding-length edges: U+FFFF is the largest three-byte form, U+10000 the
// smallest four-byte form and U+10FFFF the highest code point.
TEST(Utf8Test, WellFormedTextRoundTrips) {
  const std::u16string text = u"A\u00E9\u0416\u20AC\uFFFF\U00010000\U0010FFFF";
  const std::string utf8 = Utf16ToUtf8(text);
  EXPECT_EQ(utf8, "A\xC3\xA9\xD0\x96\xE2\x82\xAC\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");
  EXPECT_EQ(Utf8ToUtf16(utf8), text);
  // The length-taking constructor keeps the embedded zero, which shows decoding does not stop at a
  // NUL byte.
  EXPECT_EQ(Utf8ToUtf16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

// Each rejected byte gets its own U+FFFD rather than one for each bad sequence; for example,
// surrogate bytes ED A0 80 give three, and a truncated E2 82 at the end gives two.
TEST(Utf8Test, MalformedBytesBecomeOneReplacementEach) {
  const std::u16string R(1, u'\uFFFD');
  struct Case {
    const char* name;
    std::string in;
    std::u16string out;
  };
  const Case cases[] = {
      {"stray continuation", "a\x80z", u"a" + R + u"z"},
      {"bad lead bytes", "\xFE\xFF", R + R},
      {"overlong two-byte", "\xC0\xAF", R + R},
      {"overlong three-byte", "\xE0\x80\xAF", R + R + R},
      {"surrogate", "\xED\xA0\x80", R + R + R},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"truncated at end", "ab\xE2\x82", u"ab" + R + R},
      {"lead then ASCII", "\xD0z", R + u"z"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.name;
}

// EF BF BD is the UTF-8 form of U+FFFD, so an unpaired half is encoded as the replacement
// character rather than as its raw value.
TEST(Utf8Test, UnpairedSurrogatesBecomeReplacement) {
  const std::u16string lone_high{u'x', u'\xD83D'};
  const std::u16string lone_low{u'\xDE00', u'y'};
  EXPECT_EQ(Utf16ToUtf8(lone_high), "x\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(lone_low), "\xEF\xBF\xBDy");
}

TEST(Utf8Test, RandomUnitsSurviveAsFarAsTheyAreWellFormed) {
  // Any UTF-16, lone surrogates included: through UTF-8 and back gives the
  // input with each lone surrogate replaced, and bytes that are not UTF-8
  // come back as replacements one for one.
  std::mt19937 rng(4242);
  // The picks cluster at encoding edges: 0x7F/0x80, 0x7FF/0x800, both ends of each surrogate half,
  // E000, and zero.
  const char16_t picks[] = {u'a',      u'\0',     u'\x7F',   u'\x80',   u'\x7FF',
                            u'\x800',  u'\xD7FF', u'\xD800', u'\xDBFF', u'\xDC00',
                            u'\xDFFF', u'\xE000', u'\xFFFD', u'\xFFFF', u'Ж'};
  for (int round = 0; round < 500; ++round) {
    std::u16string text;
    // Lengths run from 0 to 9, so the empty text is covered too.
    const int length = static_cast<int>(rng() % 10);
    for (int i = 0; i < length; ++i) text.push_back(picks[rng() % std::size(picks)]);
    std::u16string expected = text;
    // Builds the expectation: a high surrogate followed by a low one stays as a pair, and any
    // other surrogate becomes U+FFFD.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const bool high = expected[i] >= 0xD800 && expected[i] <= 0xDBFF;
      const bool low = expected[i] >= 0xDC00 && expected[i] <= 0xDFFF;
      if (high && i + 1 < expected.size() && expected[i + 1] >= 0xDC00 &&
          expected[i + 1] <= 0xDFFF) {
        // Skips the low half so the next pass does not replace it as a lone surrogate.
        ++i;  // a pair
      } else if (high || low) {
        expected[i] = 0xFFFD;
      }
    }
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), expected);
  }
  for (int round = 0; round < 500; ++round) {
    std::string bytes;
    const int length = static_cast<int>(rng() % 12);
    // These are arbitrary bytes, most of them not valid UTF-8.
    for (int i = 0; i < length; ++i) bytes.push_back(static_cast<char>(rng() % 256));
    const std::u16string units = Utf8ToUtf16(bytes);
    // Each decoded unit consumes at least one byte, so there are never more units than input
    // bytes.
    EXPECT_LE(units.size(), bytes.size());
    // Decoding what we encoded changes nothing further.
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(units)), units);
  }
}

// Each byte pair, high byte first, is one unit; the last pair checks that a zero unit is kept.
TEST(Ucs2BeTest, BigEndianUnitsBothWays) {
  const std::string bytes("\x04\x10\x00\x41\x20\xAC\x00\x00", 8);
  const std::u16string text{u'А', u'A', u'€', u'\0'};
  EXPECT_EQ(Ucs2BeToUtf16(bytes), text);
  EXPECT_EQ(Utf16ToUcs2Be(text), bytes);
  // Only whole pairs are decoded, so 3 bytes give one unit.
  EXPECT_EQ(Ucs2BeToUtf16(std::string("\x00\x41\x04", 3)), u"A") << "odd trailing byte dropped";
  EXPECT_EQ(Ucs2BeToUtf16(""), u"");
}

}  // namespace
}  // namespace kestrava
