// The strict number conversion of the settings windows' save: the text of a
// number field must be a whole number within the signed 32-bit range, or the
// save stops with the conversion's error text.
//
// Accepted, as the platform's string-to-integer conversion accepts them:
// leading blanks (spaces only), an optional sign, then decimal digits or
// hexadecimal digits after "$" or "0x" ("0X"). Nothing may follow the digits.
//
// Texts are the field's Windows-1251 bytes. Thread: any; pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

std::optional<std::int32_t> StrictToInt32(std::string_view text);

// The conversion's error text: "'<text>' is not a valid integer value".
std::string InvalidIntegerText(std::string_view text);

}  // namespace kestrava
