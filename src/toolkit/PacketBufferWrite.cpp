// Writers of the packet buffer: bounded integer, byte, text and TLV writers
// and the FLAP/SNAC headers. Nothing is ever stored at or past position 8192.
#include <algorithm>
#include <cstring>
#include <string>

#include "toolkit/PacketBuffer.h"

namespace kestrava {
namespace {

// Bytes left below the write limit (0 when a caller moved Cursor past it).
std::size_t Room(const TPacketBuffer& buf) {
  return buf.Cursor >= PacketBufferSize ? 0 : PacketBufferSize - buf.Cursor;
}

// How many of `wanted` value bytes fit after a header of `header` bytes.
std::size_t ValueBytesThatFit(const TPacketBuffer& buf, std::size_t header, std::size_t wanted) {
  const std::size_t room = Room(buf);
  return room > header ? std::min(wanted, room - header) : 0;
}

// Byte k (0 = least significant) of value zero-extended to any width.
std::uint8_t ByteOf(std::uint32_t value, unsigned k) {
  return k < 4 ? static_cast<std::uint8_t>(value >> (8 * k)) : 0;
}

}  // namespace

void BufClear(TPacketBuffer& buf) { buf.Cursor = 0; }

void BufPutBE(TPacketBuffer& buf, std::uint32_t value, std::uint8_t size) {
  // When cut, the low-order bytes are the ones kept.
  const unsigned n = static_cast<unsigned>(std::min<std::size_t>(size, Room(buf)));
  for (unsigned k = n; k > 0; --k) buf.Data[buf.Cursor++] = ByteOf(value, k - 1);
}

void BufPutLE(TPacketBuffer& buf, std::uint32_t value, std::uint8_t size) {
  const unsigned n = static_cast<unsigned>(std::min<std::size_t>(size, Room(buf)));
  for (unsigned k = 0; k < n; ++k) buf.Data[buf.Cursor++] = ByteOf(value, k);
}

void BufPutBytes(TPacketBuffer& buf, const void* source, std::size_t count) {
  const std::size_t n = std::min(count, Room(buf));
  if (n == 0) return;
  std::memmove(buf.Data + buf.Cursor, source, n);  // the source may lie in the buffer itself
  buf.Cursor = static_cast<std::uint16_t>(buf.Cursor + n);
}

void BufPutText(TPacketBuffer& buf, std::string_view text) {
  BufPutBytes(buf, text.data(), text.size());
}

void BufPutText8(TPacketBuffer& buf, std::string_view text) {
  const std::size_t n = ValueBytesThatFit(buf, 1, std::min<std::size_t>(text.size(), 255));
  BufPutBE(buf, static_cast<std::uint32_t>(n), 1);
  BufPutBytes(buf, text.data(), n);
}

void BufPutText16(TPacketBuffer& buf, std::string_view text) {
  const std::size_t n = ValueBytesThatFit(buf, 2, std::min<std::size_t>(text.size(), 0xFFFF));
  BufPutBE(buf, static_cast<std::uint32_t>(n), 2);
  BufPutBytes(buf, text.data(), n);
}

void BufPutNumberText8(TPacketBuffer& buf, std::uint32_t number) {
  BufPutText8(buf, std::to_string(number));
}

void BufPutTextLEZ(TPacketBuffer& buf, std::string_view text) {
  // Length field, text, terminator: the text is cut so the terminator fits.
  const std::size_t n = ValueBytesThatFit(buf, 3, std::min<std::size_t>(text.size(), 0xFFFE));
  if (n == 0) {
    BufPutBE(buf, 0, 2);
    return;
  }
  BufPutLE(buf, static_cast<std::uint32_t>(n + 1), 2);
  BufPutBytes(buf, text.data(), n);
  BufPutBE(buf, 0, 1);
}

void BufPutTLVInt(TPacketBuffer& buf, std::uint16_t type, std::uint8_t size, std::uint32_t value) {
  BufPutBE(buf, type, 2);
  const auto n = static_cast<std::uint8_t>(ValueBytesThatFit(buf, 2, size));
  BufPutBE(buf, n, 2);
  BufPutBE(buf, value, n);
}

void BufPutTLVText(TPacketBuffer& buf, std::uint16_t type, std::string_view text) {
  BufPutBE(buf, type, 2);
  const std::size_t n = ValueBytesThatFit(buf, 2, std::min<std::size_t>(text.size(), 0xFFFF));
  BufPutBE(buf, static_cast<std::uint32_t>(n), 2);
  BufPutBytes(buf, text.data(), n);
}

void BufPutTLVBytes(TPacketBuffer& buf, std::uint16_t type, std::uint16_t count,
                    const void* source) {
  BufPutBE(buf, type, 2);
  const std::size_t n = ValueBytesThatFit(buf, 2, count);
  BufPutBE(buf, static_cast<std::uint32_t>(n), 2);
  BufPutBytes(buf, source, n);
}

void BufPutTLVBytes(TPacketBuffer& buf, std::uint16_t type, const TPacketBuffer& inner) {
  const auto count =
      static_cast<std::uint16_t>(std::min<std::size_t>(inner.Cursor, PacketBufferSize));
  BufPutTLVBytes(buf, type, count, inner.Data);
}

void BufBeginFLAP(TPacketBuffer& buf, std::uint8_t channel, std::uint16_t& sequence) {
  buf.Cursor = 0;
  BufPutBE(buf, 0x2A, 1);
  BufPutBE(buf, channel, 1);
  BufPutBE(buf, sequence, 2);
  ++sequence;  // 16-bit: 65535 wraps to 0
  BufPutBE(buf, 0, 2);
}

void BufEndFLAP(TPacketBuffer& buf) {
  const auto length = static_cast<std::uint16_t>(buf.Cursor - FlapHeaderSize);
  buf.Data[4] = static_cast<std::uint8_t>(length >> 8);
  buf.Data[5] = static_cast<std::uint8_t>(length);
}

void BufPutSNAC(TPacketBuffer& buf, std::uint16_t family, std::uint16_t subType,
                std::uint16_t flags, std::uint32_t requestId) {
  BufPutBE(buf, family, 2);
  BufPutBE(buf, subType, 2);
  BufPutBE(buf, flags, 2);
  BufPutBE(buf, requestId, 4);
}

}  // namespace kestrava
