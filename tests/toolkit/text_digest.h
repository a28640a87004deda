// FNV-1a 64-bit digest: the tests compare whole tables against digests
// computed from the reference texts, so one wrong byte anywhere shows.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrava::testing {

inline std::uint64_t Fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3u;
  }
  return hash;
}

}  // namespace kestrava::testing
