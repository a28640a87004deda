// Readers of the packet buffer. Integer reads start at or below position
// 8100; text reads stop once the cursor has passed 8100; no read touches a
// byte outside Data, and the cursor is never moved past its end.
#include <algorithm>
#include <string>

#include "toolkit/PacketBuffer.h"

namespace kestrava {
namespace {

std::uint8_t ByteAt(const TPacketBuffer& buf, std::size_t pos) {
  return pos < PacketBufferSize ? buf.Data[pos] : 0;
}

void Advance(TPacketBuffer& buf, std::size_t count) {
  buf.Cursor =
      static_cast<std::uint16_t>(std::min<std::size_t>(buf.Cursor + count, PacketBufferSize));
}

}  // namespace

std::uint32_t BufGetBE(TPacketBuffer& buf, std::uint8_t size) {
  if (size == 0 || buf.Cursor > PacketReadLimit) return 0;
  std::uint32_t result = 0;
  for (unsigned k = 0; k < size; ++k) result = (result << 8) | ByteAt(buf, buf.Cursor + k);
  Advance(buf, size);
  return result;
}

std::uint32_t BufGetLE(TPacketBuffer& buf, std::uint8_t size) {
  if (size == 0 || buf.Cursor > PacketReadLimit) return 0;
  std::uint32_t result = 0;
  for (unsigned k = 0; k < size && k < 4; ++k) {
    result |= static_cast<std::uint32_t>(ByteAt(buf, buf.Cursor + k)) << (8 * k);
  }
  Advance(buf, size);
  return result;
}

std::string BufGetBytes(TPacketBuffer& buf, std::int32_t count) {
  if (count <= 0 || buf.Cursor >= PacketBufferSize) return {};
  // Byte by byte, the read would end right after the byte at position 8100
  // (or after one byte when it starts beyond it).
  const std::size_t available =
      buf.Cursor <= PacketReadLimit ? PacketReadLimit + 1u - buf.Cursor : 1u;
  const std::size_t n = std::min(static_cast<std::size_t>(count), available);
  std::string text(reinterpret_cast<const char*>(buf.Data + buf.Cursor), n);
  buf.Cursor = static_cast<std::uint16_t>(buf.Cursor + n);
  return text;
}

std::string BufGetTLVText(TPacketBuffer& buf, std::uint16_t& type) {
  type = static_cast<std::uint16_t>(BufGetBE(buf, 2));
  const auto length = static_cast<std::int32_t>(BufGetBE(buf, 2));
  return BufGetBytes(buf, length);
}

void BufSkipTLV(TPacketBuffer& buf, std::uint16_t& type) {
  type = static_cast<std::uint16_t>(BufGetBE(buf, 2));
  const std::uint32_t length = BufGetBE(buf, 2);
  if (length > 0 && buf.Cursor <= PacketReadLimit) Advance(buf, length);
}

TSnacHeaderRec BufGetSNAC(TPacketBuffer& buf) {
  TSnacHeaderRec header;
  if (buf.Cursor > PacketReadLimit) return header;
  // Read as one piece, so a header that starts near the read limit is not
  // split into fields read and fields dropped.
  auto field = [&buf](unsigned offset, unsigned size) {
    std::uint32_t value = 0;
    for (unsigned k = 0; k < size; ++k) value = (value << 8) | ByteAt(buf, buf.Cursor + offset + k);
    return value;
  };
  header.Family = static_cast<std::uint16_t>(field(0, 2));
  header.SubType = static_cast<std::uint16_t>(field(2, 2));
  header.Flags = static_cast<std::uint16_t>(field(4, 2));
  header.RequestId = field(6, 4);
  Advance(buf, SnacHeaderSize);
  return header;
}

std::string BufGetText8(TPacketBuffer& buf) {
  return BufGetBytes(buf, static_cast<std::int32_t>(BufGetBE(buf, 1)));
}

std::string BufGetText16(TPacketBuffer& buf) {
  return BufGetBytes(buf, static_cast<std::int32_t>(BufGetBE(buf, 2)));
}

std::string BufGetText32LE(TPacketBuffer& buf) {
  // The count is signed: lengths of 2^31 and more read nothing.
  return BufGetBytes(buf, static_cast<std::int32_t>(BufGetLE(buf, 4)));
}

std::string BufGetTextLEZ(TPacketBuffer& buf) {
  const std::uint32_t length = BufGetLE(buf, 2);
  if (length == 0) return {};
  std::string text = BufGetBytes(buf, static_cast<std::int32_t>(length - 1));
  Advance(buf, 1);  // the terminator
  return text;
}

}  // namespace kestrava
