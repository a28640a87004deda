// The scrambler: byte arithmetic, key pairing and the build's four keys.
#include <gtest/gtest.h>

#include <string>

#include "settings/Scrambler.h"

namespace kestrava {
namespace {

// Forward adds to each byte the key byte at (position + 1) modulo key length; here 'A' + 2 = 'C',
// 'A' + 3 = 'D', 'A' + 1 = 'B', then 'A' + 2 = 'C' as the pairing wraps to index 1.
TEST(ScrambleValue, PairsEachPositionWithTheNextKeyCharacterAndWraps) {
  // Position 0 pairs with key index 1, position 1 with 2, position 2 with 0.
  std::string v = "AAAA";
  ScrambleValue(v, "\x01\x02\x03", ScrambleDirection::Forward);
  EXPECT_EQ(v, std::string("CDBC"));

  std::string wrap = "\xF0\x10";
  // With a two-byte value only key indexes 1 and 2 take part, so the 'a' at index 0 has no effect.
  ScrambleValue(wrap, "a\x20\xF0", ScrambleDirection::Forward);
  EXPECT_EQ(wrap, std::string("\x10\x00", 2));  // 0xF0 + 0x20 and 0x10 + 0xF0 wrap modulo 256
  // Reverse subtracts the same paired bytes, so it undoes Forward even across the wrap.
  ScrambleValue(wrap, "a\x20\xF0", ScrambleDirection::Reverse);
  EXPECT_EQ(wrap, "\xF0\x10");
}

TEST(ScrambleValue, EmptyKeyLeavesTheValuePlain) {
  std::string v = "secret";
  // A zero-length key must not be used as a modulus or index; the value comes back untouched.
  ScrambleValue(v, "", ScrambleDirection::Forward);
  EXPECT_EQ(v, "secret");
}

TEST(ScrambleValue, EveryBuildKeyHasItsLengthAndRoundTripsEveryByte) {
  struct Case {
    SecretKind kind;
    std::size_t length;
  };
  const Case cases[] = {{SecretKind::IcqPassword, 19},
                        {SecretKind::OwnerChangePassword, 16},
                        {SecretKind::ProxyLogin, 21},
                        {SecretKind::ProxyPassword, 21}};
  std::string all;
  // All 256 byte values, zero included, so every byte must survive the round trip.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (const Case& c : cases) {
    std::string_view key = ScrambleKey(c.kind);
    ASSERT_EQ(key.size(), c.length);
    // Space is excluded, and so is DEL.
    for (char k : key) EXPECT_TRUE(k > ' ' && k < 0x7F) << "printable ASCII";
    std::string v = all;
    ScrambleValue(v, key, ScrambleDirection::Forward);
    // Proves that Forward changed the bytes, so the equality after Reverse is not trivially true.
    EXPECT_NE(v, all);
    ScrambleValue(v, key, ScrambleDirection::Reverse);
    EXPECT_EQ(v, all);
  }
  // Both proxy keys are 21 characters long, so this check is what tells them apart.
  EXPECT_NE(ScrambleKey(SecretKind::ProxyLogin), ScrambleKey(SecretKind::ProxyPassword));
}

}  // namespace
}  // namespace kestrava
