// Arbitrary bytes through the direct connections' readers.
//
// The first byte chooses the path:
//   even: the rest is a received byte stream, cut into blocks by the bytes
//         of the input itself, fed to a session's framing (and so to the
//         peer handshake and the packet hand-off);
//   odd:  the rest is one peer packet for the client's reading, scrambled
//         first when bit 1 is set so that the reading gets past the check.
// A session that is never accepted has no connection: whatever it sends
// drops it, which is a path worth covering too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzTarget.h"
#include "direct/ICQDirect2.h"
#include "direct/PeerMessages.h"
#include "toolkit/DcCrypt.h"
#include "net/ICQSock.h"

namespace {

using namespace kestrava;

TDirectControl& Manager() {
  static TDirectControl* m = [] {
    auto* created = new TDirectControl(1234567);
    // A contact for the handshake to find (its cookie is in many inputs'
    // reach: 0).
    created->AddOrUpdatePeer(7654321, 0, 0, 0, 0);
    created->OnPeerPacket = [](TMySocket*, std::uint32_t uin, TPacketBuffer& packet,
                               std::uint32_t length) {
      TPeerMessageSink sink;
      sink.SendToPeer = [](std::uint32_t, TPacketBuffer&) { return false; };
      HandlePeerPacket(sink, uin, packet, length);
    };
    return created;
  }();
  return *m;
}

void FeedSession(const std::uint8_t* data, std::size_t size) {
  TicqDCnormal session(Manager(), std::make_unique<TMySocket>(), true, 1234567, 0);
  std::size_t at = 0;
  std::size_t i = 0;
  while (at < size && !session.Dropped()) {
    std::size_t block = 1 + data[i++ % size] % 64;
    if (block > size - at) block = size - at;
    session.Receive(data + at, static_cast<std::uint32_t>(block));
    at += block;
  }
}

void FeedPacket(const std::uint8_t* data, std::size_t size, bool scramble) {
  TPacketBuffer record;
  const std::size_t len = size > PacketBufferSize - 2 ? PacketBufferSize - 2 : size;
  record.Data[0] = static_cast<std::uint8_t>(len & 0xFF);
  record.Data[1] = static_cast<std::uint8_t>(len >> 8);
  std::memcpy(record.Data + 2, data, len);
  if (scramble && len > 0) {
    record.Data[2] = 2;
    DcEncrypt(record.Data + 2, len, 8);
  }
  TPeerMessageSink sink;
  sink.ConvertToPlaintext = (len & 1) != 0;
  sink.SendToPeer = [](std::uint32_t, TPacketBuffer& p) { return p.Cursor <= PacketBufferSize; };
  HandlePeerPacket(sink, 7654321, record, static_cast<std::uint32_t>(len + 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  if ((mode & 1) == 0) {
    FeedSession(data + 1, size - 1);
  } else {
    FeedPacket(data + 1, size - 1, (mode & 2) != 0);
  }
  return 0;
}
