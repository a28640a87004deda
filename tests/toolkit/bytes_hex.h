// Hex helpers for the toolkit's byte-level tests: golden bytes are written
// as spaced hex ("2A 05 00 01") and compared as canonical hex text, so a
// failure shows both byte strings.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/PacketBuffer.h"

namespace kestrava::testing {

// An IPv4 address as the socket layer holds it: network order in memory.
inline std::uint32_t Ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  const std::uint8_t bytes[4] = {a, b, c, d};
  std::uint32_t address = 0;
  std::memcpy(&address, bytes, 4);
  return address;
}

// Bytes of a hex text; blanks and line breaks are ignored.
inline std::vector<std::uint8_t> Bytes(std::string_view hex) {
  std::vector<std::uint8_t> out;
  int high = -1;
  for (char c : hex) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
    const int v =
        std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10);
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

inline std::string HexOf(const std::uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    if (i) out += ' ';
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

inline std::string HexOf(const std::vector<std::uint8_t>& bytes) {
  return HexOf(bytes.data(), bytes.size());
}
inline std::string HexOf(std::string_view bytes) {
  return HexOf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}
// Canonical form of a hand-written hex text.
inline std::string Hex(std::string_view hex) { return HexOf(Bytes(hex)); }
// What a builder or writer produced: Data[0 .. Cursor-1].
inline std::string Written(const TPacketBuffer& buf) { return HexOf(buf.Data, buf.Cursor); }
// Hex of a text's bytes ("ab" -> "61 62").
inline std::string TextHex(std::string_view text) { return HexOf(text); }

// A buffer whose first bytes are `hex` (the rest zero), cursor at `cursor`.
inline TPacketBuffer BufferOf(std::string_view hex, std::uint16_t cursor = 0) {
  TPacketBuffer buf;
  const auto bytes = Bytes(hex);
  for (std::size_t i = 0; i < bytes.size() && i < PacketBufferSize; ++i) buf.Data[i] = bytes[i];
  buf.Cursor = cursor;
  return buf;
}

}  // namespace kestrava::testing
