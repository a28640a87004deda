// Rich text to plain text: inputs and their exact output bytes.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/Conversions.h"

namespace kestrava {
namespace {

// One row of a table test: a label printed on failure, the input, and the exact bytes
// RtfToPlainText must return.
struct RtfCase {
  const char* what;
  std::string input;
  std::string output;
};

// Input that fails the rich-text check comes back byte for byte. The prefix must be lower case and
// the braces must balance, and an escaped brace does not count.
TEST(RtfToPlainText, TextsThatAreNotRichTextComeBackUnchanged) {
  const RtfCase cases[] = {
      {"plain text", "plain {text}", "plain {text}"},
      {"prefix in capitals", "{\\RTF1 a}", "{\\RTF1 a}"},
      {"too short", "{\\rt", "{\\rt"},
      {"empty", "", ""},
      {"group never closed", "{\\rtf1 abc", "{\\rtf1 abc"},
      {"more closings than openings", "{\\rtf1 a}}{", "{\\rtf1 a}}{"},
      {"escaped closing brace does not count", "{\\rtf1 a\\}", "{\\rtf1 a\\}"},
      {"CR LF kept when not rich text", "{\\rtf1\r\n", "{\\rtf1\r\n"},
  };
  for (const RtfCase& c : cases) EXPECT_EQ(RtfToPlainText(c.input), c.output) << c.what;
}

TEST(RtfToPlainText, ConvertsRichText) {
  const RtfCase cases[] = {
      {"font table dropped, paragraph is CR LF",
       "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Arial;}}\\f0 Hello\\par World}", "Hello\r\nWorld"},
      {"line and tab", "{\\rtf1 a\\line b\\tab c}", "a\r\nb\tc"},
      {"source CR and LF ignored", "{\\rtf1 Hel\r\nlo\r}", "Hello"},
      {"unicode Cyrillic, replacement character skipped", "{\\rtf1 \\u1072?}", "\xE0"},
      {"unicode first and last Cyrillic letters", "{\\rtf1 \\u1040?\\u1103?}", "\xC0\xFF"},
      {"unicode outside Cyrillic", "{\\rtf1 \\u8364?}", "?"},
      {"unicode negative parameter", "{\\rtf1 \\u-1?}", "?"},
      {"hex lower case", "{\\rtf1 \\'e0}", "\xE0"},
      {"hex upper case digit counts as -1", "{\\rtf1 \\'E0}", "\xF0"},
      {"hex then text", "{\\rtf1 \\'41bc}", "Abc"},
      {"destination group vanishes", "{\\rtf1 a{\\*\\generator Foo 1.0;}b}", "ab"},
      {"destination group with nested groups", "{\\rtf1 a{\\*\\x{\\y{z}}q}b}", "ab"},
      {"text before the destination mark stays", "{\\rtf1 {a\\*\\x y}b}", "ab"},
      {"escaped braces and backslash", "{\\rtf1 x\\{y\\}\\\\z}", "x{y}\\z"},
      {"escaped backslash before a real group", "{\\rtf1 C:\\\\{\\b x}}", "C:\\x"},
      {"non-breaking space", "{\\rtf1 a\\~b}", "a b"},
      {"nested plain groups", "{\\rtf1 {a{b}c}d}", "abcd"},
      {"argument group of a word thrown away", "{\\rtf1 \\pict{hidden} shown}", "shown"},
      {"word finished after its argument group", "{\\rtf1 \\par{x}y}", "\r\ny"},
      {"delimiter after argument group", "{\\rtf1 \\par{x}Zy}", "\r\ny"},
      {"colour table text dropped", "{\\rtf1 \\colortbl ab\\par}", "\r\n"},
      {"other words keep their text", "{\\rtf1 \\plain ab\\par}", "ab\r\n"},
      {"table entry ended by a closing brace dropped", "{\\rtf1 {\\f1 Times;}x}", "x"},
      {"semicolon kept when no closing brace follows", "{\\rtf1 \\f0 a;\\par}", "a;\r\n"},
      {"parameter with digits and minus", "{\\rtf1 \\fs-24 big}", "big"},
      {"text after the outer group ignored", "{\\rtf1 a}b", "a"},
  };
  for (const RtfCase& c : cases) EXPECT_EQ(RtfToPlainText(c.input), c.output) << c.what;
}

// A brace taken as a hex digit also counts as -1: \'e} gives 14*16 - 1 = 223, which is 0xDF, and
// \'}} gives -16 - 1 = -17, which is 0xEF. Braces taken this way no longer close groups.
TEST(RtfToPlainText, StopsAtTheEndOfTheText) {
  // Escapes that run into the end read nothing beyond it.
  const RtfCase cases[] = {
      {"hex digits take the closing brace", "{\\rtf1 \\'e}", "\xDF"},
      {"hex digits take both closing braces", "{\\rtf1 {\\'}}", "\xEF"},
      {"argument group left open by hex digits", "{\\rtf1 a\\par{\\'}}", "a\r\n"},
      {"destination after the braces were taken", "{\\rtf1 {{\\'}}\\*}", "\xEF"},
  };
  for (const RtfCase& c : cases) EXPECT_EQ(RtfToPlainText(c.input), c.output) << c.what;
}

// Each text nests 200000 groups. In the second text each group follows \b and so is that word's
// argument group, which is thrown away with everything inside it, x included.
TEST(RtfToPlainText, DeepNestingNeedsNoCallStack) {
  constexpr std::size_t kDepth = 200000;
  const std::string plain =
      "{\\rtf1 " + std::string(kDepth, '{') + "x" + std::string(kDepth, '}') + "}";
  EXPECT_EQ(RtfToPlainText(plain), "x");
  std::string words = "{\\rtf1 ";
  for (std::size_t i = 0; i < kDepth; ++i) words += "\\b{";
  words += "x" + std::string(kDepth, '}') + "}";
  EXPECT_EQ(RtfToPlainText(words), "");
}

// The working copy drops CR and LF without adding spaces, so "\r\n a\nb\r" leaves " ab". An
// unbalanced text makes RtfCheck return false.
TEST(RtfCheck, WorkingCopyHasNoLineBreaks) {
  std::string working;
  ASSERT_TRUE(RtfCheck("{\\rtf1\r\n a\nb\r}", working));
  EXPECT_EQ(working, "{\\rtf1 ab}");
  EXPECT_FALSE(RtfCheck("{\\rtf1 {", working));
}

// Codes 1040 to 1103 map onto 0xC0 to 0xFF. The neighbours 1039 and 1104 and negative codes give
// '?'.
TEST(UnicodeToCp1251, CyrillicRangeOnly) {
  EXPECT_EQ(UnicodeToCp1251(1040), '\xC0');
  EXPECT_EQ(UnicodeToCp1251(1103), '\xFF');
  EXPECT_EQ(UnicodeToCp1251(1039), '?');
  EXPECT_EQ(UnicodeToCp1251(1104), '?');
  EXPECT_EQ(UnicodeToCp1251(-1072), '?');
}

}  // namespace
}  // namespace kestrava
