// Scrambling and unscrambling of peer message packets.
#include <algorithm>

#include "toolkit/DcCrypt.h"
#include "platform/Clock.h"

namespace kestrava {

// The first 256 bytes of the ICQ service's licence notice (each row's text
// beside it); peers of the protocol use exactly these bytes.
// clang-format off
const std::uint8_t DcTable[256] = {
    0x41, 0x73, 0x20, 0x70, 0x61, 0x72, 0x74, 0x20, 0x6F, 0x66, 0x20, 0x74, 0x68, 0x69, 0x73, 0x20,  // As part of this
    0x73, 0x6F, 0x66, 0x74, 0x77, 0x61, 0x72, 0x65, 0x20, 0x62, 0x65, 0x74, 0x61, 0x20, 0x76, 0x65,  // software beta ve
    0x72, 0x73, 0x69, 0x6F, 0x6E, 0x20, 0x4D, 0x69, 0x72, 0x61, 0x62, 0x69, 0x6C, 0x69, 0x73, 0x20,  // rsion Mirabilis
    0x69, 0x73, 0x20, 0x67, 0x72, 0x61, 0x6E, 0x74, 0x69, 0x6E, 0x67, 0x20, 0x61, 0x20, 0x6C, 0x69,  // is granting a li
    0x6D, 0x69, 0x74, 0x65, 0x64, 0x20, 0x61, 0x63, 0x63, 0x65, 0x73, 0x73, 0x20, 0x74, 0x6F, 0x20,  // mited access to
    0x74, 0x68, 0x65, 0x20, 0x49, 0x43, 0x51, 0x20, 0x6E, 0x65, 0x74, 0x77, 0x6F, 0x72, 0x6B, 0x2C,  // the ICQ network,
    0x20, 0x73, 0x65, 0x72, 0x76, 0x65, 0x72, 0x73, 0x2C, 0x20, 0x64, 0x69, 0x72, 0x65, 0x63, 0x74,  //  servers, direct
    0x6F, 0x72, 0x69, 0x65, 0x73, 0x2C, 0x20, 0x6C, 0x69, 0x73, 0x74, 0x69, 0x6E, 0x67, 0x73, 0x2C,  // ories, listings,
    0x20, 0x69, 0x6E, 0x66, 0x6F, 0x72, 0x6D, 0x61, 0x74, 0x69, 0x6F, 0x6E, 0x20, 0x61, 0x6E, 0x64,  //  information and
    0x20, 0x64, 0x61, 0x74, 0x61, 0x62, 0x61, 0x73, 0x65, 0x73, 0x20, 0x28, 0x22, 0x49, 0x43, 0x51,  //  databases ("ICQ
    0x20, 0x53, 0x65, 0x72, 0x76, 0x69, 0x63, 0x65, 0x73, 0x20, 0x61, 0x6E, 0x64, 0x20, 0x49, 0x6E,  //  Services and In
    0x66, 0x6F, 0x72, 0x6D, 0x61, 0x74, 0x69, 0x6F, 0x6E, 0x22, 0x29, 0x2E, 0x20, 0x54, 0x68, 0x65,  // formation"). The
    0x20, 0x49, 0x43, 0x51, 0x20, 0x53, 0x65, 0x72, 0x76, 0x69, 0x63, 0x65, 0x20, 0x61, 0x6E, 0x64,  //  ICQ Service and
    0x20, 0x49, 0x6E, 0x66, 0x6F, 0x72, 0x6D, 0x61, 0x74, 0x69, 0x6F, 0x6E, 0x20, 0x6D, 0x61, 0x79,  //  Information may
    0x20, 0x64, 0x61, 0x74, 0x61, 0x62, 0x61, 0x73, 0x65, 0x73, 0x20, 0x28, 0x22, 0x49, 0x43, 0x51,  //  databases ("ICQ
    0x20, 0x53, 0x65, 0x72, 0x76, 0x69, 0x63, 0x65, 0x73, 0x20, 0x61, 0x6E, 0x64, 0x20, 0x49, 0x6E,  //  Services and In
};
// clang-format on

namespace {

std::uint32_t GetLE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void PutLE32(std::uint8_t* p, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(value >> (8 * k));
}

// The 32-bit value whose bytes, high to low, are p[4], p[6], p[4], p[6].
std::uint32_t MixOf(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[4]) << 24 | static_cast<std::uint32_t>(p[6]) << 16 |
         static_cast<std::uint32_t>(p[4]) << 8 | static_cast<std::uint32_t>(p[6]);
}

// XORs the words at byte offsets first, first + 4, ... below (size + 3) / 4
// with key + DcTable[offset]. The bound compares a byte offset with a word
// count; peers scramble exactly this leading part.
void XorLeadingWords(std::uint8_t* p, std::size_t size, std::size_t first, std::uint32_t key) {
  const std::size_t bound = (size + 3) / 4;
  for (std::size_t i = first; i < bound; i += 4) {
    PutLE32(p + i, GetLE32(p + i) ^ (key + DcTable[i & 0xFF]));
  }
}

// The scrambled area: after the start byte for versions above 6. False when
// it is too short to hold a check position.
bool Area(std::uint8_t*& p, std::size_t& size, std::uint8_t version) {
  if (version > 6) {
    if (size == 0) return false;
    ++p;
    --size;
  }
  return size > DcLowestCheckPos;
}

}  // namespace

bool DcEncrypt(std::uint8_t* packet, std::size_t size, std::uint8_t version, std::uint8_t checkPos,
               std::uint8_t tableIndex) {
  std::uint8_t* p = packet;
  if (!Area(p, size, version)) return false;
  if (checkPos < DcLowestCheckPos || checkPos >= size) return false;
  const std::uint32_t x1 = static_cast<std::uint8_t>(~p[checkPos]);
  const std::uint32_t x3 = static_cast<std::uint8_t>(~DcTable[tableIndex]);
  const std::uint32_t check =
      ((std::uint32_t{checkPos} << 24) | (x1 << 16) | (std::uint32_t{tableIndex} << 8) | x3) ^
      MixOf(p);
  const std::uint32_t key = DcMultiplier * static_cast<std::uint32_t>(size) + check;
  XorLeadingWords(p, size, 0, key);
  PutLE32(p, check);
  return true;
}

bool DcEncrypt(std::uint8_t* packet, std::size_t size, std::uint8_t version) {
  const std::size_t area = version > 6 && size > 0 ? size - 1 : size;
  if (area <= DcLowestCheckPos) return false;
  const auto top = static_cast<std::uint32_t>(std::min<std::size_t>(area, DcLongPacketCap));
  const auto checkPos =
      static_cast<std::uint8_t>(DcLowestCheckPos + RandomBelow(top - DcLowestCheckPos));
  const auto tableIndex = static_cast<std::uint8_t>(RandomBelow(DcTableIndexBound));
  return DcEncrypt(packet, size, version, checkPos, tableIndex);
}

bool DcDecrypt(std::uint8_t* packet, std::size_t size, std::uint8_t version) {
  std::uint8_t* p = packet;
  if (!Area(p, size, version)) return false;
  const std::uint32_t check = GetLE32(p);
  const std::uint32_t key = DcMultiplier * static_cast<std::uint32_t>(size) + check;
  XorLeadingWords(p, size, 4, key);
  const std::uint32_t t = MixOf(p) ^ check;
  const std::uint32_t checkPos = t >> 24;
  if (checkPos < DcLowestCheckPos || checkPos >= size) return false;
  if (((t >> 16) & 0xFF) != static_cast<std::uint8_t>(~p[checkPos])) return false;
  const std::uint32_t tableIndex = (t >> 8) & 0xFF;
  if (tableIndex < DcTableIndexBound &&
      (t & 0xFF) != static_cast<std::uint8_t>(~DcTable[tableIndex])) {
    return false;
  }
  return true;
}

}  // namespace kestrava
