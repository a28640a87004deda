// Fixed packets of the ICQ direct-connection (peer) protocol, version 8: the
// handshake packets, the message header, and the acknowledgements that
// answer a peer's message (scrambled with DcEncrypt).
//
// Every builder fills `buf` from position 0 and leaves Cursor at the packet
// length. They write no framing: the session puts the 16-bit length in front.
// IPv4 addresses are 32-bit values holding the address bytes in network
// order in memory; they are written first octet first.
//
// Thread: main thread for BuildPeerAck and BuildPeerAutoReply (they draw from
// the process-wide generator); the others from any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "toolkit/PacketBuffer.h"

namespace kestrava {

inline constexpr std::uint16_t PeerProtocolVersion = 8;
inline constexpr std::uint16_t PeerCmdAck = 0x07DA;
inline constexpr std::uint16_t PeerMessageHeaderSize = 27;

// Packet 0xFF, 48 bytes. Connection type byte 0x04 when the flag is false,
// else 0x02; the cookie is written big-endian.
void BuildPeerInit(TPacketBuffer& buf, std::uint32_t cookie, std::uint32_t remoteUin,
                   bool connectionTypeFlag, std::uint32_t addressA, std::uint32_t addressB,
                   std::uint16_t port, std::uint32_t ownUin);
// Packet 0x03, 33 bytes; the direction flag is set by the accepting side.
void BuildPeerInit2(TPacketBuffer& buf, bool directionFlag);
// 01 00 00 00.
void BuildPeerInitAck(TPacketBuffer& buf);
// The 27-byte header of a message packet: start byte 02, check placeholder,
// command, 0E 00, sequence, 12 zero bytes, message type, status (00 00 when
// `statusFlag` is set, else 01 00).
void BuildPeerMessageHeader(TPacketBuffer& buf, std::uint16_t command, std::uint16_t messageType,
                            bool statusFlag, std::uint16_t sequence);
// Scrambled acknowledgement with an empty text, 40 bytes.
void BuildPeerAck(TPacketBuffer& buf, std::uint16_t sequence);
// Scrambled acknowledgement carrying `text` (the away message) as TextLEZ.
void BuildPeerAutoReply(TPacketBuffer& buf, std::string_view text, std::uint16_t messageType,
                        std::uint16_t sequence);

}  // namespace kestrava
