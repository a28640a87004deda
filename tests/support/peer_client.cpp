// The scripted ICQ peer: packet bytes and the loopback connection.
#include "support/peer_client.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "toolkit/DcCrypt.h"
#include "toolkit/PacketBuffer.h"
#include "toolkit/PeerPackets.h"
#include "platform/MainThread.h"
#include "sim/TestSocket.h"

namespace kestrava::testing {

namespace {

// Appends the low `size` bytes of v, least significant first; v=0x1234 with size 2 appends 34 12.
void PutLe(PeerBytes& b, std::uint32_t v, int size) {
  for (int i = 0; i < size; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Same bytes, most significant first; v=0x1234 with size 2 appends 12 34.
void PutBe(PeerBytes& b, std::uint32_t v, int size) {
  for (int i = size - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// The 43 written after the version equals the bytes that follow that field
// (4+2+4+4+4+4+1+4+4+4+4+4), giving 48 in all. The cookie lands at bytes 32 to 35, which Handshake
// compares.
PeerBytes PeerInitPacket(const PeerIntro& s) {
  PeerBytes b;
  b.push_back(0xFF);
  PutLe(b, s.version, 2);
  PutLe(b, 43, 2);
  PutLe(b, s.addressedUIN, 4);
  PutLe(b, 0, 2);
  PutLe(b, s.port, 4);
  PutLe(b, s.peerUIN, 4);
  PutLe(b, s.externalIP, 4);
  PutLe(b, s.internalIP, 4);
  b.push_back(s.connectionType);
  PutLe(b, s.port2, 4);
  PutBe(b, s.cookie, 4);
  PutLe(b, 0x50, 4);
  PutLe(b, 3, 4);
  PutLe(b, 0, 4);
  return b;
}

// The value is 4+4+1+2+4+4+4+14 = 37 bytes, matching the length written after the type 0x000C.
PeerBytes RealClient::PresenceDcTlv() const {
  PeerBytes b;
  PutBe(b, 0x000C, 2);
  PutBe(b, 37, 2);
  b.insert(b.end(), {0x7F, 0x00, 0x00, 0x01});
  PutBe(b, port, 4);
  b.push_back(0x04);
  PutBe(b, 8, 2);
  PutBe(b, 0, 4);  // its own cookie: 0
  PutBe(b, 0x50, 4);
  PutBe(b, 3, 4);
  b.insert(b.end(), 14, 0x00);  // three time stamps and two zero bytes
  return b;
}

// For example, botCookie 0x11223344 is swapped to 0x44332211, which PeerInitPacket's PutBe writes
// as 44 33 22 11.
PeerIntro RealClient::Init(std::uint32_t botUIN, std::uint32_t botCookie) const {
  PeerIntro s;
  s.addressedUIN = botUIN;
  s.port = s.port2 = port;
  s.peerUIN = uin;
  s.externalIP = s.internalIP = 0x0100007F;  // 127.0.0.1, first octet first
  s.connectionType = 4;
  // PeerIntro's cookie is written most significant byte first: swapped, the
  // bot's cookie goes out least significant byte first.
  s.cookie = (botCookie >> 24) | ((botCookie >> 8) & 0xFF00u) | ((botCookie << 8) & 0xFF0000u) |
             (botCookie << 24);
  return s;
}

// The toolkit writes the header with the direction flag clear, the body is appended, and the whole
// packet is then scrambled in place for PeerProtocolVersion.
PeerBytes ScrambledMessage(std::uint16_t command, std::uint16_t type, std::uint16_t seq,
                           const PeerBytes& body) {
  TPacketBuffer p;
  BuildPeerMessageHeader(p, command, type, false, seq);
  BufPutBytes(p, body.data(), body.size());
  // Only the bytes up to Cursor were written, so the copy stops there.
  PeerBytes out(p.Data, p.Data + p.Cursor);
  DcEncrypt(out.data(), out.size(), PeerProtocolVersion);
  return out;
}

PeerBytes PlainMessageBody(std::string_view text) {
  PeerBytes b;
  PutLe(b, 0, 2);  // flags (the status ends the header)
  // The length counts the terminating zero; "hi" gives 03 00 'h' 'i' 00.
  PutLe(b, static_cast<std::uint32_t>(text.size() + 1), 2);
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0);
  PutLe(b, 0, 4);           // text colour
  PutLe(b, 0x00FFFFFF, 4);  // background colour
  return b;
}

// The prefix does not count itself; the 4-byte acknowledgement becomes 04 00 01 00 00 00.
PeerBytes Framed(const PeerBytes& packet) {
  PeerBytes b;
  PutLe(b, static_cast<std::uint32_t>(packet.size()), 2);
  b.insert(b.end(), packet.begin(), packet.end());
  return b;
}

bool UnscrambleMessage(PeerBytes& packet) {
  return DcDecrypt(packet.data(), packet.size(), PeerProtocolVersion);
}

PeerClient::~PeerClient() { Close(); }

bool PeerClient::Connect(std::uint16_t port, int timeoutMs, std::uint8_t sourceHost) {
  // Closing first lets a reused client drop its old socket, and clearing the inbox drops stale
  // input, before the new connection starts.
  Close();
  closed_ = false;
  inbox_.clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    fd_ = TestSocket();
    if (fd_ < 0) return false;
    if (sourceHost != 0) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      from.sin_addr.s_addr = htonl(0x7F000000u | sourceHost);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        Close();
        return false;
      }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      // The socket only becomes non-blocking after connect succeeds, so connect itself blocks.
      // Drain and SendRaw rely on would-block results from then on.
      TestSetNoDelay(fd_);
      TestSetNonBlocking(fd_);
      return true;
    }
    // A refused attempt gets a fresh socket after 20 ms, until the deadline passes.
    TestCloseSocket(fd_);
    fd_ = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void PeerClient::Close() {
  TestCloseSocket(fd_);
  fd_ = -1;
}

// Loops over partial sends. On would-block it pumps the main thread for 5 ms and retries for up to
// 10 s; any other failure, or a send of 0 bytes, gives false.
bool PeerClient::SendRaw(const PeerBytes& bytes) {
  std::size_t sent = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fd_ >= 0 && sent < bytes.size()) {
    const long n = TestSend(fd_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && TestWouldBlock() && std::chrono::steady_clock::now() < deadline) {
      // The session reads on its own thread but hands the bytes to the main
      // thread: keep it running while the socket buffer is full.
      PumpMainThreadUntil([] { return false; }, 5);
      continue;
    }
    return false;
  }
  return fd_ >= 0;
}

bool PeerClient::SendInit2() {
  TPacketBuffer p;
  BuildPeerInit2(p, false);
  return SendPacket(PeerBytes(p.Data, p.Data + p.Cursor));
}

bool PeerClient::Drain() {
  // Once the close has been seen, nothing more is read.
  if (fd_ < 0 || closed_) return false;
  bool got = false;
  std::uint8_t buf[4096];
  for (;;) {
    const long n = TestRecv(fd_, buf, sizeof buf);
    if (n > 0) {
      inbox_.insert(inbox_.end(), buf, buf + n);
      got = true;
      continue;
    }
    // A read of 0 bytes, or an error other than would-block, marks the connection closed.
    if (n == 0 || !TestWouldBlock()) closed_ = true;
    return got;
  }
}

std::optional<PeerBytes> PeerClient::TakePacket() {
  if (inbox_.size() < 2) return std::nullopt;
  // The prefix is little-endian: 04 00 means 4, so at least 6 bytes must be buffered before a
  // packet is taken.
  const std::size_t len = inbox_[0] | (static_cast<std::size_t>(inbox_[1]) << 8);
  if (inbox_.size() < len + 2) return std::nullopt;
  PeerBytes packet(inbox_.begin() + 2, inbox_.begin() + 2 + static_cast<std::ptrdiff_t>(len));
  // The whole frame, prefix included, is removed so that the next call starts at the next prefix.
  inbox_.erase(inbox_.begin(), inbox_.begin() + 2 + static_cast<std::ptrdiff_t>(len));
  return packet;
}

std::optional<PeerBytes> PeerClient::ReadPacket(int timeoutMs) {
  std::optional<PeerBytes> packet = TakePacket();
  if (packet) return packet;
  PumpMainThreadUntil(
      [&] {
        Drain();
        packet = TakePacket();
        // A close also ends the wait, so a closed connection returns no packet without waiting out
        // the timeout.
        return packet.has_value() || closed_;
      },
      timeoutMs);
  return packet;
}

bool PeerClient::WaitClosed(int timeoutMs) {
  return PumpMainThreadUntil(
      [&] {
        Drain();
        return closed_;
      },
      timeoutMs);
}

bool PeerClient::QuietFor(int ms) {
  // Any growth of the inbox, or a close, ends the wait early and makes the result false.
  const std::size_t before = inbox_.size();
  PumpMainThreadUntil(
      [&] {
        Drain();
        return closed_ || inbox_.size() != before;
      },
      ms);
  return !closed_ && inbox_.size() == before;
}

bool PeerClient::Handshake(const PeerIntro& intro, std::string* why) {
  auto fail = [&](const char* what) {
    if (why != nullptr) *why = what;
    return false;
  };
  if (!SendInit(intro)) return fail("sending the init failed");
  auto ack = ReadPacket();
  if (!ack || *ack != PeerBytes{0x01, 0x00, 0x00, 0x00}) return fail("no init acknowledgement");
  auto init = ReadPacket();
  if (!init || init->size() != 48 || (*init)[0] != 0xFF) return fail("no answering init");
  const PeerBytes sent = PeerInitPacket(intro);
  // Compares bytes 32 to 35, the cookie field, of the init sent and the one received.
  if (!std::equal(sent.begin() + 32, sent.begin() + 36, init->begin() + 32))
    return fail("the answering init carries another cookie");
  if (!SendInitAck() || !SendInit2()) return fail("sending failed");
  auto init2 = ReadPacket();
  // The answer of kind 3 must be exactly 33 bytes long.
  if (!init2 || init2->size() != 33 || (*init2)[0] != 0x03) return fail("no packet of kind 3");
  return true;
}

}  // namespace kestrava::testing
