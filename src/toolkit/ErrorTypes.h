// Kinds of errors the ICQ components report, and the languages of their
// texts. Both are one byte wide; their order is fixed.
//
// Thread: any.
#pragma once

#include <cstdint>

namespace kestrava {

enum TErrorType : std::uint8_t {
  ERR_SOCKET = 0,
  ERR_INTERNAL = 1,
  ERR_WARNING = 2,
  ERR_PROXY = 3,
  ERR_PROTOCOL = 4,
  ERR_CONNTIMEOUT = 5,
  ERR_LOGIN = 6,
};

enum TICQLangType : std::uint8_t {
  LANG_EN = 0,
  LANG_RU = 1,
  LANG_HU = 2,
  LANG_NO = 3,
  LANG_DE = 4,
};

}  // namespace kestrava
