// Scrambling of direct-connection (peer) message packets, protocol versions
// 7 and 8: the check value and the XOR key that both peers derive from the
// packet size and a fixed 256-byte table.
//
// Only the leading part of a packet is scrambled: the 32-bit words at byte
// offsets below (size + 3) / 4 (a byte offset compared with a word count, as
// every peer of this protocol does it).
//
// Thread: DcEncrypt draws from the process-wide generator and so runs on the
// main thread (or takes its draws as arguments); DcDecrypt runs anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrava {

// The first 256 bytes of the ICQ service's licence notice.
extern const std::uint8_t DcTable[256];
inline constexpr std::uint32_t DcMultiplier = 0x67657268;
inline constexpr std::uint32_t DcLowestCheckPos = 10;    // lowest position the check may point at
inline constexpr std::uint32_t DcLongPacketCap = 255;    // check position drawn below it
inline constexpr std::uint32_t DcTableIndexBound = 220;  // table index drawn below it

// Scrambles `size` bytes at `packet` in place and stores the check value in
// the first four bytes of the scrambled area. For version > 6 the first byte
// (the start byte) is left alone and the area starts after it. The check
// position M and the table index X2 are drawn from the pseudo-random
// generator. Returns false and leaves the packet untouched when the area is
// 10 bytes or shorter (no check position can be drawn).
bool DcEncrypt(std::uint8_t* packet, std::size_t size, std::uint8_t version);
// The same with chosen draws: M must lie in 10 .. area size - 1 (else false,
// packet untouched); X2 is the table index.
bool DcEncrypt(std::uint8_t* packet, std::size_t size, std::uint8_t version, std::uint8_t checkPos,
               std::uint8_t tableIndex);
// Unscrambles in place; true when the check value is consistent. An area of
// 10 bytes or fewer is left untouched and gives false.
bool DcDecrypt(std::uint8_t* packet, std::size_t size, std::uint8_t version);

}  // namespace kestrava
