// Direct-connection sessions: one accepted TCP connection with another ICQ
// client. A session cuts the byte stream into frames (a 16-bit little-endian
// length, then that many bytes whose first is the packet's kind), answers the
// peer's introduction (the version-8 peer handshake), binds itself to the
// contact's entry in the manager once the peer has proved who it is, and
// hands every packet it does not handle itself to the manager, which passes
// it on to the client.
//
// Sessions are created and owned by the manager (TicqDCM). A session owns its
// socket. A session that ends from inside one of its own socket's
// notifications (or inside a call of the client) is taken out of the
// manager at once but destroyed only after that notification has returned.
//
// Thread: the main thread only (socket notifications arrive there).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "direct/PeerEntry.h"
#include "toolkit/ErrorTypes.h"
#include "toolkit/PacketBuffer.h"
#include "net/NetEvents.h"

namespace kestrava {

class TicqDCM;
class TMySocket;

// Texts of the session failures; fixed English, whatever the error language.
inline constexpr const char* kDcTextBufferOverrun = "Buffer Overrun Error";
inline constexpr const char* kDcTextBadVersion =
    "Can not estabilish direct connection due to client using an unsupported protocol version.";
inline constexpr const char* kDcTextSecurity =
    "Can not estabilish direct connection due to security issues.";
inline constexpr const char* kDcTextBadProxyType =
    "Can not estabilish direct connection due to client using an unsupported proxy type.";
inline constexpr const char* kDcTextPacketError =
    "Can not estabilish direct connection due to Packet Error.";

// The longest frame body that fits the packet record together with its
// 2-byte length prefix.
inline constexpr std::uint32_t kDcMaxFrameBody = PacketBufferSize - 2;
// A peer init must reach past its cookie (offset 34, 4 bytes) to be read.
inline constexpr std::uint32_t kDcPeerInitMinFrame = 38;

// A raw view of a packet a session received (Incoming true) or sent.
using TOnParseDirectPkt =
    std::function<void(TObject* Sender, const std::uint8_t* Buffer, std::uint32_t BufLen,
                       bool Incoming, std::uint32_t UIN)>;

class TicqBaseDC : public TObject {
 public:
  // An unhandled packet: the session's socket, the entry's UIN (0 while
  // provisional), the packet record holding the whole frame, and its length
  // (the frame length with prefix for kind 2, else 3).
  using TOnUnhandledPacket = std::function<void(TMySocket* Socket, std::uint32_t UIN,
                                                TPacketBuffer& Packet, std::uint32_t Length)>;

  // Takes the socket and installs its handlers.
  TicqBaseDC(TicqDCM& manager, std::unique_ptr<TMySocket> socket, bool incoming,
             std::uint32_t ownUIN, std::uint32_t remoteUIN);
  ~TicqBaseDC() override;

  virtual void RaiseError(TObject* Sender, TErrorType ErrorType, const std::string& ErrorMsg);
  // The outward connection of the session classes; nothing in this system
  // opens one, so the base does nothing.
  virtual void Connect();
  virtual void Disconnect();
  // Frames and sends the packet (its first Cursor bytes). False, after
  // dropping the session, when the socket never connected.
  virtual bool SendPacket(TPacketBuffer& Packet);
  // True when the packet was consumed by the session itself.
  virtual bool HandlePacket(TPacketBuffer& Packet, std::uint32_t Count);

  // Ends the session: it leaves the manager at once; it is destroyed after
  // the notification or call in progress has returned. Idempotent.
  void DropSession(const void* Sender);

  std::uint32_t OwnUIN() const { return ownUIN_; }
  std::uint32_t RemoteUIN() const { return remoteUIN_; }
  bool Incoming() const { return incoming_; }
  // True once the peer's introduction has passed every check.
  bool Verified() const { return verified_; }
  bool Dropped() const { return dropped_; }
  // The peer's IPv4 address (network order) as the listener saw it.
  std::uint32_t RemoteAddress() const { return remoteAddress_; }
  PeerEntry& Entry() { return *entry_; }
  const PeerEntry& Entry() const { return *entry_; }
  TMySocket* Socket() const { return socket_.get(); }

  TOnError OnError;
  TOnParseDirectPkt OnPeerPacketDump;
  TOnUnhandledPacket OnPacket;

  // Feeds received bytes to the framing; what the socket's OnReceive does.
  // Public so that the framing can be driven without a socket (fuzzing).
  void Receive(const std::uint8_t* Buffer, std::uint32_t BufLen);

 protected:
  TicqDCM& Manager() const { return manager_; }

 private:
  friend class TicqDCM;
  // Counts calls in progress into this session; destruction waits for 0.
  class BusyScope {
   public:
    explicit BusyScope(TicqBaseDC& s) : s_(s) { ++s_.busy_; }
    ~BusyScope() { --s_.busy_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    TicqBaseDC& s_;
  };

  bool HandlePeerInit(TPacketBuffer& Packet, std::uint32_t Count);
  bool CookieAccepted(std::uint32_t cookie, const PeerEntry& contact) const;
  void CompleteFrame();
  // Called by the manager when it closes the session.
  void MarkClosed();

  TicqDCM& manager_;
  std::unique_ptr<TMySocket> socket_;
  bool incoming_;
  std::uint32_t ownUIN_;
  std::uint32_t remoteUIN_;
  bool verified_ = false;
  bool dropped_ = false;
  std::uint32_t remoteAddress_ = 0;
  std::uint32_t acceptedAt_ = 0;  // tick count at creation
  int busy_ = 0;
  std::unique_ptr<PeerEntry> provisional_;
  PeerEntry* entry_;

  TPacketBuffer RecvPacket;
  std::uint32_t RecvCount = 0;
  std::uint32_t Expected = 0;
  std::uint8_t sendDump_[PacketBufferSize + 2]{};  // prefix + data for OnPeerPacketDump
};

// The session kind of this system: an accepted connection speaking version 8.
class TicqDCnormal : public TicqBaseDC {
 public:
  TicqDCnormal(TicqDCM& manager, std::unique_ptr<TMySocket> socket, bool incoming,
               std::uint32_t ownUIN, std::uint32_t remoteUIN);
  void Connect() override;
  void Disconnect() override;
  bool HandlePacket(TPacketBuffer& Packet, std::uint32_t Count) override;
};

}  // namespace kestrava
