/*
 * Parses and formats GUID text, and outside Windows builds BSTRs as single heap blocks holding a
 * 32-bit byte length, the UTF-16 units and a zero unit. SysAllocStringLen builds the block and
 * hands out a pointer past the length. SysFreeString and SysStringLen step back from that pointer,
 * so they may only be given pointers from SysAllocStringLen. BstrFromU16 and BstrToU16 convert
 * through these calls.
 */
#include "platform/Com.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace kestrava {

namespace {

// Gives 0 to 15 for a hex digit in either case (e.g. 'C' gives 12), else -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits at text[pos]; false on any non-hex character.
bool ReadHex(std::string_view text, std::size_t pos, int digits, std::uint64_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    // The caller keeps pos + digits within text; ParseGuid does so by first checking that the
    // length is 36.
    int v = HexValue(text[pos + static_cast<std::size_t>(i)]);
    if (v < 0) return false;
    // Digits accumulate most significant first: "1F" gives 0x1, then 0x1F.
    value = (value << 4) | static_cast<std::uint64_t>(v);
  }
  return true;
}

#ifndef _WIN32
// A BSTR's block: a 32-bit byte length, then the units, then a zero unit.
// The pointer handed out points at the first unit.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);
#endif

}  // namespace

bool ParseGuid(std::string_view text, GUID& out) {
  // The 38-character braced form is cut down to the 36 characters between the braces.
  if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') return false;
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return false;
  if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
  GUID g{};
  std::uint64_t v = 0;
  if (!ReadHex(text, 0, 8, v)) return false;
  g.Data1 = static_cast<std::uint32_t>(v);
  if (!ReadHex(text, 9, 4, v)) return false;
  g.Data2 = static_cast<std::uint16_t>(v);
  if (!ReadHex(text, 14, 4, v)) return false;
  g.Data3 = static_cast<std::uint16_t>(v);
  // Each entry is where one Data4 byte's two digits start: 19 and 21 before the fourth dash, then
  // 24 to 34 after it.
  static constexpr std::size_t kBytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, kBytePos[i], 2, v)) return false;
    g.Data4[i] = static_cast<std::uint8_t>(v);
  }
  // Only reached when every field parsed, so a failure leaves `out` as it was.
  out = g;
  return true;
}

std::string GuidToString(const GUID& g) {
  // 38 characters plus the terminating zero.
  char buf[39];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2),
                static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

#ifndef _WIN32
// Windows has these in oleaut32 (win/Com_win.cpp).

BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length) {
  // Keeps length * 2 within 32 bits. At most 2147483639 units, whose byte length 4294967278 still
  // fits.
  constexpr std::uint32_t kMaxUnits = (std::numeric_limits<std::uint32_t>::max() - 16) / 2;
  if (length > kMaxUnits) return nullptr;
  // e.g. length 3 needs 4 + (3 + 1) * 2 = 12 bytes.
  std::size_t bytes = kPrefix + (static_cast<std::size_t>(length) + 1) * sizeof(OLECHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(bytes));
  if (block == nullptr) return nullptr;
  std::uint32_t byteLength = length * static_cast<std::uint32_t>(sizeof(OLECHAR));
  std::memcpy(block, &byteLength, kPrefix);
  auto* units = reinterpret_cast<OLECHAR*>(block + kPrefix);
  if (text != nullptr && length > 0) {
    std::memcpy(units, text, static_cast<std::size_t>(length) * sizeof(OLECHAR));
  } else {
    std::memset(units, 0, static_cast<std::size_t>(length) * sizeof(OLECHAR));
  }
  // The zero unit is not counted in the stored byte length.
  units[length] = 0;
  return units;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  std::uint32_t n = 0;
  while (text[n] != 0) ++n;
  return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text) {
  if (text == nullptr) return;
  std::free(reinterpret_cast<unsigned char*>(text) - kPrefix);
}

std::uint32_t SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  std::uint32_t byteLength = 0;
  std::memcpy(&byteLength, reinterpret_cast<unsigned char*>(text) - kPrefix, kPrefix);
  // A stored byte length of 6 gives 3 units.
  return byteLength / static_cast<std::uint32_t>(sizeof(OLECHAR));
}

BSTR BstrFromU16(std::u16string_view text) {
  // A text too long for the 32-bit length gives null instead of being cut short.
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  return SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
}

std::u16string BstrToU16(BSTR text) {
  if (text == nullptr) return {};
  return std::u16string(text, SysStringLen(text));
}

#endif  // !_WIN32

}  // namespace kestrava
