// Byte swapping and the number/text conversions, as tables of input and
// exact output.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "toolkit/PacketBuffer.h"

namespace kestrava {
namespace {

TEST(Numbers, SwapBytes) {
  EXPECT_EQ(SwapWord(0x1234), 0x3412);
  EXPECT_EQ(SwapWord(0x00FF), 0xFF00);
  EXPECT_EQ(SwapDWord(0x11223344u), 0x44332211u);
  EXPECT_EQ(SwapDWord(0xFF000080u), 0x800000FFu);
}

TEST(Numbers, HexTextToInt) {
  struct Case {
    const char* text;
    std::int32_t value;
  } const cases[] = {
      {"e0", 224},
      {"", 0},
      {"E0", -16},  // only lower-case digits count; others are -1
      {"ffffffff", -1},
      {"7fffffff", 0x7FFFFFFF},
      {"0000000a", 10},
      {"123456789", 0x2345678A},  // the ninth digit from the end shifts by 32 mod 32 = 0
      {"g", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(HexTextToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(Numbers, Int64ToText) {
  EXPECT_EQ(Int64ToText(0), "0");
  EXPECT_EQ(Int64ToText(123456), "123456");
  EXPECT_EQ(Int64ToText(4294967295LL), "4294967295");
  EXPECT_EQ(Int64ToText(-7), "-7");
  EXPECT_EQ(Int64ToText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(Numbers, TextToNumber) {
  struct Case {
    const char* text;
    std::uint32_t value;
  } const cases[] = {
      {" 12abc", 12},
      {"abc", 0},
      {"", 0},
      {"-7", static_cast<std::uint32_t>(-7)},
      {"+5", 5},
      {"$1F", 31},
      {"$1f", 31},
      {"0x1F", 31},
      {"0X1f", 31},
      {"-$10", static_cast<std::uint32_t>(-16)},
      {"0x", 0},
      {"  1 2", 1},
      {"\t5", 0},  // only blanks are skipped
      {"1F", 1},   // hexadecimal needs its prefix
      {"4294967295", 0xFFFFFFFFu},
      {"4294967297", 1},  // the low 32 bits
      {"2147483648", 0x80000000u},
      {"99999999999999999999", 0xA763FFFFu},  // stops before leaving the 64-bit range
      {"9223372036854775807", 0xFFFFFFFFu},
      {"-9223372036854775808", 0},
      {"- 5", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToNumber(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace kestrava
