// Error texts: exact bytes in each language's code page, the fall-backs for
// numbers and languages outside the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "toolkit/ICQLang.h"
#include "toolkit/text_digest.h"

namespace kestrava {
namespace {

// Language, message number and the expected bytes of that text.
struct TextCase {
  TICQLangType lang;
  int number;
  const char* bytes;
};

// Expected bytes written as escapes, so they do not depend on the converter
// that produced the table.
// clang-format off
const TextCase kTexts[] = {
    {LANG_EN, 1, "Length of incoming packet exceeds maximum supported by protocol"},
    {LANG_EN, 7, "Too often logins"},
    {LANG_EN, 19, "Http proxy returned invalid status: "},
    {LANG_EN, 25, "Dat version not supported"},
    {LANG_RU, 6, "\xCD\xE5\xE2\xE5\xF0\xED\xFB\xE9 \xEF\xE0\xF0\xEE\xEB\xFC"},
    {LANG_RU, 7,
     "\xC2\xF5\xEE\xE4 \xE2 \xF1\xE5\xF2\xFC ICQ \xEF\xF0\xEE\xE8\xF1\xF5\xEE\xE4\xE8\xF2 "
     "\xF1\xEB\xE8\xF8\xEA\xEE\xEC \xF7\xE0\xF1\xF2\xEE, \xEF\xEE\xE4\xEE\xE6\xE4\xE8\xF2\xE5 10 "
     "\xEC\xE8\xED\xF3\xF2"},
    {LANG_RU, 19,
     "HTTP \xEF\xF0\xEE\xEA\xF1\xE8 \xE2\xE5\xF0\xED\xF3\xEB\xE0 "
     "\xED\xE5\xE2\xE5\xF0\xED\xFB\xE9 \xF1\xF2\xE0\xF2\xF3\xF1: "},
    {LANG_RU, 20, "\xCF\xE5\xF0\xE5\xEF\xEE\xEB\xED\xE5\xED\xE8\xE5 \xE1\xF3\xF4\xF4\xE5\xF0\xE0 HTTP"},
    {LANG_HU, 1, "A bej\xF6v\xF5 csomag hossza t\xFAll\xE9pi a protokoll \xE1ltal megengedettet"},
    {LANG_HU, 9, "Id\xF5t\xFAll\xE9p\xE9si hiba, kapcsol\xF3" "d\xE1s k\xF6zben"},
    {LANG_HU, 19,
     "A Http proxy a k\xF6vetkez\xF5 \xE9rv\xE9nytelen \xE1llapotjelz\xE9st adta vissza: "},
    {LANG_HU, 25, "\xC9rv\xE9nytelen Dat verzi\xF3"},
    {LANG_NO, 1,
     "St\xF8rrelsen p\xE5 en innkommende datapakke overskrider maksimum st\xF8rrelse "
     "st\xF8ttet av protokollen"},
    {LANG_NO, 19, "Http proxy returnerte ugyldig statuskode: "},
    {LANG_NO, 24, "Kan ikke \xE5pne databasefiler"},
    {LANG_DE, 1,
     "Die L\xE4nge der eingehenden Packete \xFC" "berschreitet das maximum des Protokolls"},
    {LANG_DE, 11, "Host konnte nicht aufgel\xF6st werden"},
    {LANG_DE, 19, "Http Proxy gab einen fehlerhaften Status zur\xFC" "ck: "},
    {LANG_DE, 20, "Http Proxy Puffer \xFC" "berlauf"},
};
// clang-format on

const TICQLangType kLanguages[] = {LANG_EN, LANG_RU, LANG_HU, LANG_NO, LANG_DE};

TEST(ErrorTexts, ExactBytesInEachCodePage) {
  for (const TextCase& c : kTexts) {
    // Sample messages are compared byte for byte.
    EXPECT_EQ(ErrorText(c.lang, c.number), std::string(c.bytes))
        << "language " << int(c.lang) << " message " << c.number;
  }
}

// One digest over a language's 25 texts covers the many texts not listed above, so a changed byte
// or order in any of them shows up here.
TEST(ErrorTexts, EveryTextOfEveryLanguageMatchesItsDigest) {
  // Digest of the 25 texts of a language in its code page, each followed by
  // a line feed.
  const std::pair<TICQLangType, std::uint64_t> kDigests[] = {
      {LANG_EN, 0x3660DAA692CE2C56u}, {LANG_RU, 0x9749DE447075D39Bu},
      {LANG_HU, 0xE63EA0B406E25F93u}, {LANG_NO, 0x7D240F69EFB4D9FAu},
      {LANG_DE, 0xA9D4DB3F2B1844BDu},
  };
  for (const auto& [lang, digest] : kDigests) {
    std::string all;
    // Each text is followed by a line feed, so the boundaries between texts count too.
    for (int number = 1; number <= 25; ++number) all += ErrorText(lang, number) + "\n";
    EXPECT_EQ(testing::Fnv1a64(all), digest) << "language " << int(lang);
  }
}

TEST(ErrorTexts, TableRowsAreInLanguageOrderAndAgreeWithErrorText) {
  for (TICQLangType lang : kLanguages) {
    const TErrorTextRow& row = ErrorTextTable[lang];
    // The row found by indexing with a language must name that same language.
    EXPECT_EQ(row.language, static_cast<std::int32_t>(lang));
    for (int number = 1; number <= 25; ++number) {
      // Pre-filled so that a lookup leaving the output unchanged or empty is caught.
      std::string text = "stale";
      row.lookup(number, text);
      EXPECT_FALSE(text.empty()) << int(lang) << "/" << number;
      EXPECT_EQ(text, ErrorText(lang, number));
    }
  }
}

TEST(ErrorTexts, MessageNineteenEndsWithOneBlankInEveryLanguage) {
  // Callers append the proxy's status text directly.
  for (TICQLangType lang : kLanguages) {
    const std::string text = ErrorText(lang, 19) + "404 Not Found";
    EXPECT_NE(text.find(": 404 Not Found"), std::string::npos) << int(lang);
    // A double blank would mean the text already ended with a blank of its own.
    EXPECT_EQ(text.find(":  404"), std::string::npos) << int(lang);
  }
}

TEST(ErrorTexts, NumbersOutsideTheTableGiveEmptyTextAndClearTheOutput) {
  for (TICQLangType lang : kLanguages) {
    // Only numbers 1 to 25 have texts; zero, negatives, 26 and the largest int give nothing.
    for (int number : {0, 26, -1, 1000, 0x7FFFFFFF}) {
      std::string text = "stale";
      ErrorTextTable[lang].lookup(number, text);
      // The lookup must clear the output rather than leave "stale" in it.
      EXPECT_EQ(text, "") << int(lang) << "/" << number;
      EXPECT_EQ(ErrorText(lang, number), "");
    }
  }
}

TEST(ErrorTexts, LanguageOutsideTheTableFallsBackToEnglish) {
  // Values past the five languages, here 5 and 255, give the English text.
  EXPECT_EQ(ErrorText(static_cast<TICQLangType>(5), 7), "Too often logins");
  EXPECT_EQ(ErrorText(static_cast<TICQLangType>(255), 6), "Bad password");
}

}  // namespace
}  // namespace kestrava
