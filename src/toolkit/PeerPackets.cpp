// Packets of the direct-connection handshake and the acknowledgements of
// peer messages.
#include "toolkit/BuilderSupport.h"
#include "toolkit/DcCrypt.h"
#include "toolkit/PeerPackets.h"

namespace kestrava {
namespace {

// Acknowledgement header, the status word and the 00 00 that precedes the text.
void BeginAck(TPacketBuffer& buf, std::uint16_t messageType, std::uint16_t sequence) {
  // Passing true makes the header end with status 00 00; with the 00 00 added next, the text of
  // every acknowledgement starts at byte 29.
  BuildPeerMessageHeader(buf, PeerCmdAck, messageType, true, sequence);
  BufPutLE(buf, 0, 2);
}

// The length passed is Cursor at the moment of the call, so Scramble must be the last step of a
// builder: any byte appended after it stays unscrambled.
void Scramble(TPacketBuffer& buf) { DcEncrypt(buf.Data, buf.Cursor, PeerProtocolVersion); }

}  // namespace

void BuildPeerInit(TPacketBuffer& buf, std::uint32_t cookie, std::uint32_t remoteUin,
                   bool connectionTypeFlag, std::uint32_t addressA, std::uint32_t addressB,
                   std::uint16_t port, std::uint32_t ownUin) {
  BufClear(buf);
  BufPutBE(buf, 0xFF, 1);
  BufPutLE(buf, PeerProtocolVersion, 2);
  // This count is fixed, not measured. It covers only the fields after it, so adding, dropping or
  // resizing any of them means changing this number too.
  BufPutLE(buf, 43, 2);  // bytes that follow
  BufPutLE(buf, remoteUin, 4);
  BufPutLE(buf, 0, 2);
  BufPutLE(buf, port, 4);
  BufPutLE(buf, ownUin, 4);
  builder::PutAddress(buf, addressA);
  builder::PutAddress(buf, addressB);
  BufPutBE(buf, connectionTypeFlag ? 0x02 : 0x04, 1);
  BufPutLE(buf, port, 4);
  // Big-endian, unlike every other multi-byte field of this packet.
  BufPutBE(buf, cookie, 4);
  BufPutLE(buf, 0x00000050, 4);
  BufPutLE(buf, 0x00000003, 4);
  BufPutLE(buf, 0, 4);
}

void BuildPeerInit2(TPacketBuffer& buf, bool directionFlag) {
  BufClear(buf);
  BufPutBE(buf, 0x03, 1);
  BufPutLE(buf, 0x0000000A, 4);
  BufPutLE(buf, 0x00000001, 4);
  BufPutLE(buf, directionFlag ? 1 : 0, 4);
  BufPutLE(buf, 0, 4);
  BufPutLE(buf, 0, 4);
  // The flag decides whether 00040001 goes here or two fields later; the other slot gets zero.
  BufPutLE(buf, directionFlag ? 0x00040001 : 0, 4);
  BufPutLE(buf, 0, 4);
  BufPutLE(buf, directionFlag ? 0 : 0x00040001, 4);
}

void BuildPeerInitAck(TPacketBuffer& buf) {
  BufClear(buf);
  BufPutLE(buf, 0x00000001, 4);
}

void BuildPeerMessageHeader(TPacketBuffer& buf, std::uint16_t command, std::uint16_t messageType,
                            bool statusFlag, std::uint16_t sequence) {
  BufClear(buf);
  BufPutBE(buf, 0x02, 1);  // start byte, never scrambled
  BufPutLE(buf, 0, 4);     // check value placeholder
  BufPutLE(buf, command, 2);
  BufPutLE(buf, 0x000E, 2);
  BufPutLE(buf, sequence, 2);
  for (int k = 0; k < 3; ++k) BufPutLE(buf, 0, 4);
  BufPutLE(buf, messageType, 2);
  BufPutLE(buf, statusFlag ? 0 : 1, 2);
}

void BuildPeerAck(TPacketBuffer& buf, std::uint16_t sequence) {
  BeginAck(buf, 0x0001, sequence);
  // Written by hand because BufPutTextLEZ writes an empty text as 00 00, without the terminator
  // this packet carries.
  BufPutLE(buf, 1, 2);  // an empty text with its terminator: 01 00 00
  BufPutBE(buf, 0, 1);
  BufPutLE(buf, 0x00000000, 4);  // text colour
  BufPutLE(buf, 0x00FFFFFF, 4);  // background colour: FF FF FF 00
  Scramble(buf);
}

void BuildPeerAutoReply(TPacketBuffer& buf, std::string_view text, std::uint16_t messageType,
                        std::uint16_t sequence) {
  BeginAck(buf, messageType, sequence);
  // An empty text gives 00 00 here, not the 01 00 00 of BuildPeerAck. A text too long for the
  // buffer is cut so that its terminator still fits.
  BufPutTextLEZ(buf, text);
  Scramble(buf);
}

}  // namespace kestrava
