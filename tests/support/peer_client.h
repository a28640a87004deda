// A scripted ICQ peer for the direct-connection tests: it connects to the
// manager's listening port over loopback, sends a peer init with chosen
// fields, the init acknowledgement and the packet of kind 3, then message
// packets built and scrambled with the toolkit, and reads back the frames the
// session sends (unscrambling message packets on request).
//
// Waiting pumps the main thread (the test thread), so the manager, its
// sessions and the socket hand-offs keep running while the peer waits.
//
// Thread: the test (main) thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::testing {

using PeerBytes = std::vector<std::uint8_t>;

// The fields of a peer init (kind 0xFF) as this peer sends them.
struct PeerIntro {
  std::uint16_t version = 8;
  std::uint32_t addressedUIN = 0;  // the UIN the peer wants to reach
  std::uint32_t port = 0;          // first port field
  std::uint32_t peerUIN = 0;       // the peer's own UIN
  std::uint32_t externalIP = 0x0100007F;
  std::uint32_t internalIP = 0x0100007F;
  std::uint8_t connectionType = 4;
  std::uint32_t port2 = 0;   // second port field (equal to `port` when valid)
  std::uint32_t cookie = 0;  // written most significant byte first
};

// The 48-byte peer init packet (without the length prefix).
PeerBytes PeerInitPacket(const PeerIntro& intro);

// The real-client mode: how widely used ICQ clients open a direct
// connection (observed with one on loopback). Unlike the seed's convention,
// where the init carries the initiator's own announced cookie, such a client
//   - announces cookie 0 in its presence, and the server relays no TLV
//     0x000A (external address) with it;
//   - puts the listening side's announced cookie into its init, least
//     significant byte first;
//   - expects the acknowledgement 01 00 00 00, an init carrying the same
//     cookie bytes, and the packet of kind 3 (PeerClient::Handshake checks
//     all three).
struct RealClient {
  std::uint32_t uin = 0;
  std::uint16_t port = 0;  // its own listening port
  // TLV 0x000C of its presence as the server relays it (type, length and
  // value): 127.0.0.1, the port, kind 4, version 8, cookie 0, then 0x50, 3
  // and zeros (37 bytes of value).
  PeerBytes PresenceDcTlv() const;
  // Its init to `botUIN`, whose login status announced `botCookie`.
  PeerIntro Init(std::uint32_t botUIN, std::uint32_t botCookie) const;
};
// A message packet (command, type, sequence) with `body` after the 27-byte
// header, scrambled like a version-8 peer does it.
PeerBytes ScrambledMessage(std::uint16_t command, std::uint16_t type, std::uint16_t seq,
                           const PeerBytes& body);
// The body of a plain message (type 1) after the 27-byte header: the flags,
// the text as an LNTS, then the colours.
PeerBytes PlainMessageBody(std::string_view text);
// A frame: 16-bit little-endian length, then the packet.
PeerBytes Framed(const PeerBytes& packet);

class PeerClient {
 public:
  PeerClient() = default;
  ~PeerClient();
  PeerClient(const PeerClient&) = delete;
  PeerClient& operator=(const PeerClient&) = delete;

  // Connects to 127.0.0.1:port (the listener accepts on its own thread),
  // from the loopback address 127.0.0.<sourceHost> when that is not 0, so
  // one machine can play peers at many addresses.
  bool Connect(std::uint16_t port, int timeoutMs = 10000, std::uint8_t sourceHost = 0);
  void Close();

  // Raw bytes as they are.
  bool SendRaw(const PeerBytes& bytes);
  // One framed packet.
  bool SendPacket(const PeerBytes& packet) { return SendRaw(Framed(packet)); }
  bool SendInit(const PeerIntro& intro) { return SendPacket(PeerInitPacket(intro)); }
  bool SendInitAck() { return SendPacket({0x01, 0x00, 0x00, 0x00}); }
  // The initiating side's packet of kind 3 (direction flag clear).
  bool SendInit2();
  bool SendMessage(std::uint16_t command, std::uint16_t type, std::uint16_t seq,
                   const PeerBytes& body) {
    return SendPacket(ScrambledMessage(command, type, seq, body));
  }

  // The next packet the session sent (without its length prefix), or none
  // when nothing complete arrived in time or the connection closed.
  std::optional<PeerBytes> ReadPacket(int timeoutMs = 10000);
  // True once the other side has closed the connection (all data read
  // before it is kept for ReadPacket).
  bool WaitClosed(int timeoutMs = 10000);
  // True when nothing arrives within `ms` (and the connection stays open).
  bool QuietFor(int ms);
  bool Closed() const { return closed_; }
  // Reads what has arrived without waiting; true once the other side has
  // closed the connection.
  bool ClosedNow() {
    Drain();
    return closed_;
  }

  // Does the accepting side's handshake from the peer's view: sends the
  // init, reads the acknowledgement and the answering init (which must carry
  // the cookie bytes of the init sent), sends the acknowledgement and the
  // packet of kind 3 and reads the answering one. False with a note in `why`
  // when any step differs.
  bool Handshake(const PeerIntro& intro, std::string* why = nullptr);

 private:
  // Reads what is there without blocking; false when nothing came.
  bool Drain();
  std::optional<PeerBytes> TakePacket();

  int fd_ = -1;
  bool closed_ = false;
  PeerBytes inbox_;
};

// Unscrambles a message packet (start byte first) in place; true when its
// check value is consistent.
bool UnscrambleMessage(PeerBytes& packet);

}  // namespace kestrava::testing
