// Byte swapping and the number/text conversions of the packet code.
#include <cstdint>
#include <limits>
#include <string>

#include "toolkit/PacketBuffer.h"

namespace kestrava {
namespace {

// Returns -1 to end a number. Hex letters count only when hex is set, in either case.
int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::uint16_t SwapWord(std::uint16_t value) {
  // Reverses the two bytes: 0x1234 becomes 0x3412.
  return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

std::uint32_t SwapDWord(std::uint32_t value) {
  // Reverses all four bytes: 0x12345678 becomes 0x78563412.
  return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
         (value << 24);
}

std::int32_t HexTextToInt(std::string_view text) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  const std::size_t length = text.size();
  std::uint32_t result = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t pos = kDigits.find(text[i]);
    // A character outside the lower-case digits counts as -1: all ones.
    const std::uint32_t digit =
        pos == std::string_view::npos ? 0xFFFFFFFFu : static_cast<std::uint32_t>(pos);
    // A digit's weight depends on its distance from the end, modulo 32 bits. "1f" gives 1 << 4
    // plus 15, which is 31. Upper-case letters are not in kDigits and add all ones shifted into
    // place.
    const unsigned shift = static_cast<unsigned>((4 * (length - 1 - i)) % 32);
    result += digit << shift;
  }
  return static_cast<std::int32_t>(result);
}

std::string Int64ToText(std::int64_t value) { return std::to_string(value); }

std::int64_t TextToNumber64(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // Only spaces are skipped before the sign; a sign followed by $ or 0x reads hex.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  const std::uint64_t base = hex ? 16 : 10;
  // The magnitude may reach 2^63 for a negative value, 2^63 - 1 otherwise.
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], hex);
    if (digit < 0) break;
    // Stops before a digit that would push magnitude above limit, keeping the digits read so far.
    // This test is magnitude * base + digit <= limit rearranged so it cannot overflow.
    if (magnitude > (limit - static_cast<std::uint64_t>(digit)) / base) break;
    magnitude = magnitude * base + static_cast<std::uint64_t>(digit);
  }
  // Two's complement negation of the magnitude.
  const std::uint64_t value = negative ? (~magnitude + 1) : magnitude;
  return static_cast<std::int64_t>(value);
}

std::uint32_t TextToNumber(std::string_view text) {
  // Keeps the low 32 bits, so "-1" gives 0xFFFFFFFF.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(TextToNumber64(text)));
}

}  // namespace kestrava
