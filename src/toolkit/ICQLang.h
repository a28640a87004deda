// Error texts of the ICQ components: 25 numbered messages in five languages,
// each an 8-bit text in its language's code page (Russian 1251, Hungarian
// 1250, Norwegian and German 1252), trailing blanks kept.
//
// Thread: any; the table is constant.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/ErrorTypes.h"

namespace kestrava {

// A language's lookup routine: message number -> text (empty for numbers
// outside 1..25).
using TLangLookup = void (*)(int number, std::string& text);

struct TErrorTextRow {
  std::int32_t language;  // the TICQLangType value, in a 32-bit slot
  TLangLookup lookup;
};

// Numbers of the messages that callers tell apart by number (the texts
// differ by language).
inline constexpr int kErrorBadPassword = 6;
inline constexpr int kErrorTooOftenLogins = 7;

// Five rows in TICQLangType order.
extern const TErrorTextRow ErrorTextTable[5];

// row := ErrorTextTable[lang]; text := row.lookup(number). A language value
// outside the table falls back to English.
std::string ErrorText(TICQLangType lang, int number);

}  // namespace kestrava
