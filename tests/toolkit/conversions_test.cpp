// UTF-8 to Windows-1251, status classes, time stamps, base64 and the two
// extractors: inputs and their exact outputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/Conversions.h"

namespace kestrava {
namespace {

// A label for failure messages, the input bytes and the exact expected output; strings, so
// embedded zero bytes count.
struct BytesCase {
  const char* what;
  std::string input;
  std::string output;
};

// Bad input is handled case by case: a stray continuation byte passes through unchanged, a lead
// byte with too few bytes left is dropped, and a character without a code-page byte becomes '?'. A
// zero after a lead gives one '?' and the zero itself is not output.
TEST(Utf8ToAnsi, ConvertsToWindows1251) {
  // clang-format off
  const BytesCase cases[] = {
      {"empty", "", ""},
      {"ASCII", "list 2", "list 2"},
      {"Cyrillic small a", "\xD0\xB0", "\xE0"},
      {"Cyrillic word", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {"Cyrillic capital IO and small io", "\xD0\x81\xD1\x91", "\xA8\xB8"},
      {"euro sign has a byte in 1251", "\xE2\x82\xAC", "\x88"},
      {"Latin e acute is not in 1251", "caf\xC3\xA9", "caf?"},
      {"four-byte character is one character", "\xF0\x9F\x98\x80!", "?!"},
      {"stray continuation byte passes through", "\xA0", "\xA0"},
      {"stray continuation between letters", "a\x80" "b", "a\x80" "b"},
      {"trailing lone lead byte dropped", "x\xD0", "x"},
      {"cut-off three-byte sequence dropped", "a\xE2\x82", "a"},
      {"bytes after a lead taken whatever they are", "\xD0\x41" "b", "?Ab"},
      {"zero byte inside a sequence ends it", "\xC2" + std::string(1, '\0') + "z", "?z"},
      {"zero byte alone is ASCII", std::string(1, '\0'), std::string(1, '\0')},
  };
  // clang-format on
  for (const BytesCase& c : cases) EXPECT_EQ(Utf8ToAnsi(c.input), c.output) << c.what;
}

TEST(Utf8ToAnsi, MalformedLongSequencesGiveOnlyReplacementCharacters) {
  // Five- and six-byte forms are not UTF-8; every byte of them is replaced,
  // nothing else is produced and nothing after them is lost.
  for (const std::string& input : {std::string("\xFC\x80\x80\x80\x80\x80"
                                               "a"),
                                   std::string("\xF8\x88\x80\x80\x80"
                                               "a"),
                                   std::string("\xFF\xFF\xFF\xFF\xFF\xFF"
                                               "a")}) {
    const std::string out = Utf8ToAnsi(input);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), 'a');
    // The first character that is not '?' is the final 'a'; how many '?' come before it is not
    // checked.
    EXPECT_EQ(out.find_first_not_of('?'), out.size() - 1) << out;
  }
}

TEST(Utf8SequenceToAnsi, OneSequence) {
  // One whole UTF-8 sequence maps to one byte.
  EXPECT_EQ(Utf8SequenceToAnsi("\xD1\x8F"), "\xFF");
  EXPECT_EQ(Utf8SequenceToAnsi("\xE2\x84\x96"), "\xB9");  // numero sign
}

// Pairs of input status and expected class; order of the rules matters: 0xFFFFFFFF keeps its value
// while 0xFFFFFFFE maps to 0x11, and high bits do not stop 0x10010013 mapping to 0x13.
TEST(CanonicalStatus, FirstMatchingRuleWins) {
  // clang-format off
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0xFFFFFFFFu, 0xFFFFFFFFu},
      {0x00000000u, 0x00u},
      {0x00000002u, 0x00u},
      {0x00080000u, 0x00u},
      {0x00000001u, 0x01u},
      {0x00000004u, 0x05u},
      {0x00000005u, 0x05u},
      {0x00000010u, 0x11u},
      {0x00000011u, 0x11u},
      {0x00000013u, 0x13u},
      {0x10010013u, 0x13u},
      {0xFFFFFFFEu, 0x11u},
      {0x00000015u, 0x11u},
      {0x00000021u, 0x01u},
      {0x00000120u, 0x100u},
      {0x00000100u, 0x100u},
      {0x00000020u, 0x20u},
      {0x00000024u, 0x20u},
  };
  // clang-format on
  for (const auto& [status, canonical] : cases) {
    // Prints the failing status in hexadecimal.
    EXPECT_EQ(CanonicalStatus(status), canonical) << std::hex << status;
  }
}

TEST(UnixTimeToDateTime, DaysSince1899WithTimeAsFraction) {
  // 25569 days lie between the 1899 origin and 1970, and seconds become a fraction of a day: 43200
  // s is half a day.
  EXPECT_EQ(UnixTimeToDateTime(0), 25569.0);
  EXPECT_EQ(UnixTimeToDateTime(43200), 25569.5);
  // Negative times land before 1970 on whole days without rounding.
  EXPECT_EQ(UnixTimeToDateTime(-86400), 25568.0);
  // -25569 days lands exactly on day 0.
  EXPECT_EQ(UnixTimeToDateTime(-25569LL * 86400), 0.0);
  // 2001-09-09 01:46:40 UTC.
  EXPECT_DOUBLE_EQ(UnixTimeToDateTime(1000000000), 37143.0 + (1 * 3600 + 46 * 60 + 40) / 86400.0);
}

TEST(Base64Encode, StandardAlphabetWithFill) {
  // Inputs whose length is not a multiple of three end in fill: one leftover byte gives two '=',
  // two leftover bytes give one.
  const BytesCase cases[] = {
      {"empty", "", ""},
      {"one byte", "a", "YQ=="},
      {"two bytes", "ab", "YWI="},
      {"three bytes", "abc", "YWJj"},
      {"four bytes", "abcd", "YWJjZA=="},
      {"user and password", "user:pass", "dXNlcjpwYXNz"},
      {"high bytes use + and /", "\xFB\xFF\xBF", "+/+/"},
      {"zero bytes", std::string(2, '\0'), "AAA="},
  };
  for (const BytesCase& c : cases) EXPECT_EQ(Base64Encode(c.input), c.output) << c.what;
  // Only the first three bytes are encoded: "abcdef" gives the same four characters as "abc".
  EXPECT_EQ(Base64EncodeGroup("abcdef"), "YWJj");
  EXPECT_EQ(Base64EncodeGroup(""), "");
}

// The first opening tag is found, then the first closing tag after it; without both in that order
// the result is empty. Matching is case-sensitive, and other tags inside the content are kept.
TEST(TagContent, TextBetweenTheFirstOpeningAndClosingTags) {
  struct Case {
    const char* name;
    const char* text;
    const char* content;
  };
  const Case cases[] = {
      {"source", "<sms><source>ICQ</source></sms>", "ICQ"},
      {"source", "<source></source>", ""},
      {"source", "<source>ICQ", ""},
      {"x", "abcdefgh</x>", ""},
      {"x", "</x>a<x>b", ""},
      {"x", "<x>1</x><x>2</x>", "1"},
      {"x", "<X>1</X>", ""},
      {"message_id", "<message_id>a<b>c</message_id>", "a<b>c"},
  };
  for (const Case& c : cases) EXPECT_EQ(TagContent(c.name, c.text), c.content) << c.text;
}

// 0xFE separates fields; after the leading count the fields form number/name pairs, and a pair is
// appended as "number=name" only when its name is closed by a separator and both fields are
// non-empty: ("", "Ann") and ("222", "") are dropped, ("333", "Cy") is kept.
TEST(ParseContactPairs, PairsClosedBySeparatorAreAppended) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  };
  // clang-format off
  const Case cases[] = {
      {"two pairs", "2\xFE" "111\xFE" "Ann\xFE" "222\xFE" "Bob\xFE", {"111=Ann", "222=Bob"}},
      {"last pair not closed", "2\xFE" "111\xFE" "Ann\xFE" "222\xFE" "Bob", {"111=Ann"}},
      {"no separator", "111", {}},
      {"empty", "", {}},
      {"separator too near the end", "2\xFE" "a", {}},
      {"empty fields skipped", "2\xFE\xFE" "Ann\xFE" "222\xFE\xFE" "333\xFE" "Cy\xFE", {"333=Cy"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Pre-filled, to show that entries are appended and existing ones kept.
    std::vector<std::string> list{"kept=1"};
    ParseContactPairs(c.text, list);
    std::vector<std::string> expected{"kept=1"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(list, expected) << c.what;
  }
}

}  // namespace
}  // namespace kestrava
