// Internal helpers of the toolkit's packet builders: the start of a SNAC
// frame, TLVs whose length is patched once their value has been written in
// place, and IPv4 addresses written first octet first. Writing nested TLVs
// in place gives the same bytes as building them in a second buffer, but a
// value cut at the write limit is then counted exactly by its length field.
//
// Thread: any; no state.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "toolkit/PacketBuffer.h"

namespace kestrava::builder {

// FLAP channel 2 header and a SNAC header with flags 0.
inline void BeginSnacFrame(TPacketBuffer& buf, std::uint16_t& sequence, std::uint16_t family,
                           std::uint16_t subType, std::uint32_t requestId = 0) {
  BufBeginFLAP(buf, 2, sequence);
  BufPutSNAC(buf, family, subType, 0, requestId);
}

// Writes a TLV header with a zero length; returns where it starts.
inline std::uint16_t BeginTLV(TPacketBuffer& buf, std::uint16_t type) {
  const std::uint16_t start = buf.Cursor;
  BufPutBE(buf, type, 2);
  BufPutBE(buf, 0, 2);
  return start;
}

// Sets the length of the TLV begun at `start` to the bytes written since.
inline void EndTLV(TPacketBuffer& buf, std::uint16_t start) {
  if (start + 4u > buf.Cursor || buf.Cursor > PacketBufferSize) return;
  const auto length = static_cast<std::uint16_t>(buf.Cursor - start - 4u);
  buf.Data[start + 2] = static_cast<std::uint8_t>(length >> 8);
  buf.Data[start + 3] = static_cast<std::uint8_t>(length);
}

// Bytes left below the write limit after `reserved` more bytes.
inline std::size_t RoomAfter(const TPacketBuffer& buf, std::size_t reserved) {
  const std::size_t used = std::size_t{buf.Cursor} + reserved;
  return used >= PacketBufferSize ? 0 : PacketBufferSize - used;
}

// The first `limit` bytes of text.
inline std::string_view Cut(std::string_view text, std::size_t limit) {
  return text.substr(0, std::min(text.size(), limit));
}

// An IPv4 address held in network order in memory, first octet first.
inline void PutAddress(TPacketBuffer& buf, std::uint32_t address) {
  std::uint8_t bytes[4];
  std::memcpy(bytes, &address, 4);
  BufPutBytes(buf, bytes, 4);
}

}  // namespace kestrava::builder
