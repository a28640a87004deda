// The strict number conversion of the windows' save: what counts as a whole
// 32-bit number and what is refused.
#include <gtest/gtest.h>

#include "ui/form/StrictInteger.h"

namespace kestrava {
namespace {

TEST(StrictInteger, AcceptsWholeNumbersWithinTheSigned32BitRange) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"0", 0},
      {"5190", 5190},
      {"+7", 7},
      {"-1", -1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"  42", 42},
      {"007", 7},
      {"$1F", 31},
      {"0x7fffffff", INT32_MAX},
      {"-0X80000000", INT32_MIN},
      {"000000000000000000001", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StrictToInt32(c.text), c.value) << c.text;
  }
}

TEST(StrictInteger, RefusesEverythingElse) {
  // Digits of other scripts arrive as bytes above 0x7F (or as '?', which a
  // window gives for characters its code page lacks).
  for (const char* text : {"",           " ",
                           "-",          "+",
                           "12 ",        "1 2",
                           "2147483648", "-2147483649",
                           "4294967296", "99999999999999999999999",
                           "$",          "0x",
                           "$G",         "1e3",
                           "1.0",        "\t42",
                           "\xD9\xA3",   "\xEF\xBC\x91\xEF\xBC\x92",
                           "??",         "0x80000000",
                           "--1",        "abc"}) {
    EXPECT_EQ(StrictToInt32(text), std::nullopt) << text;
  }
  EXPECT_EQ(StrictToInt32(std::string_view("1\0", 2)), std::nullopt);
}

TEST(StrictInteger, ErrorTextQuotesTheFieldAsTyped) {
  EXPECT_EQ(InvalidIntegerText("abc"), "'abc' is not a valid integer value");
  EXPECT_EQ(InvalidIntegerText(""), "'' is not a valid integer value");
  EXPECT_EQ(InvalidIntegerText("%1 x"), "'%1 x' is not a valid integer value");
  EXPECT_EQ(InvalidIntegerText("\xC0\xE1\xE2"), "'\xC0\xE1\xE2' is not a valid integer value");
}

}  // namespace
}  // namespace kestrava
