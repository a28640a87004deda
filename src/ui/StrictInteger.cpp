/*
 * Converts a QString to a signed 32-bit integer. It accepts leading spaces, an optional sign, then
 * decimal digits, or hexadecimal digits after "$" or "0x"/"0X", and nothing after them; any other
 * text gives no value. InvalidIntegerText builds the error text for a refused field.
 */
#include "ui/StrictInteger.h"

namespace kestrava {

namespace {

// A letter counts only in base 16; anything else, including a non-ASCII character, gives -1.
int DigitValue(QChar c, int base) {
  const char16_t u = c.unicode();
  int v = -1;
  if (u >= u'0' && u <= u'9') {
    v = u - u'0';
  } else if (base == 16 && u >= u'a' && u <= u'f') {
    v = u - u'a' + 10;
  } else if (base == 16 && u >= u'A' && u <= u'F') {
    v = u - u'A' + 10;
  }
  return v < base ? v : -1;
}

}  // namespace

std::optional<std::int32_t> StrictToInt32(const QString& text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  // Only blanks may lead, as in the platform's conversion; a tab is refused.
  while (i < n && text.at(i) == u' ') ++i;
  bool negative = false;
  if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
    negative = text.at(i) == u'-';
    ++i;
  }
  int base = 10;
  if (i < n && text.at(i) == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && text.at(i) == u'0' && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')) {
    base = 16;
    i += 2;
  }
  // A sign or prefix with no digit after it, or an empty or all-space text, gives no value.
  if (i >= n) return std::nullopt;
  // The magnitude may reach 2^31 only for a negative number.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t value = 0;
  for (; i < n; ++i) {
    const int digit = DigitValue(text.at(i), base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

QString InvalidIntegerText(const QString& text) {
  return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

}  // namespace kestrava
