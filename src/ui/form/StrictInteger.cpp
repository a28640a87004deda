/*
 * Parses the field's bytes left to right in one pass. It skips spaces, takes a sign, picks the
 * base from a prefix, then adds up digits in 64 bits, stopping at the first non-digit or the first
 * value past the limit. InvalidIntegerText quotes the text as typed.
 */
#include "ui/form/StrictInteger.h"

namespace kestrava {

namespace {

// char may be signed, so a byte above 127 may be negative here; like any other non-digit, it
// yields -1.
int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') {
    v = c - '0';
  } else if (base == 16 && c >= 'a' && c <= 'f') {
    v = c - 'a' + 10;
  } else if (base == 16 && c >= 'A' && c <= 'F') {
    v = c - 'A' + 10;
  }
  return v < base ? v : -1;
}

}  // namespace

std::optional<std::int32_t> StrictToInt32(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  // Only blanks may lead, as in the platform's conversion; a tab is refused.
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < n && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= n) return std::nullopt;
  // The magnitude may reach 2^31 only for a negative number.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t value = 0;
  for (; i < n; ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    // Example: "2147483648" reaches 2^31, one past the positive limit, and fails; "-2147483648"
    // also reaches 2^31, which the negative limit allows.
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::string InvalidIntegerText(std::string_view text) {
  std::string out = "'";
  out += text;
  out += "' is not a valid integer value";
  return out;
}

}  // namespace kestrava
