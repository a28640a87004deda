// A scripted OSCAR server for tests and for kestrava-host's demo mode: a
// login server and a session server on loopback ports, written on plain
// sockets (POSIX, or Winsock in the Windows test programs) with one thread
// of its own (poll() over the listeners, the connections and a wake-up).
//
// It plays the server's side of the ICQ login: the hello on every new
// connection, an authorisation reply chosen by the test (or, in auto mode,
// by checking the account), the start-up exchange of the session server
// ((01,03) on the cookie, (01,18)+(01,13) on the family versions, (01,07) on
// the rate request, (09,03) on the privacy rights request), and whatever
// frame a test wants to deliver. It records every frame a client sends, in
// order, with the connection it came on, so tests assert exact bytes.
//
// Auto mode (demo, the bot's tests): accepts the configured UIN/password
// pairs, completes the start-up exchange and relays channel-1 messages
// (SNAC(04,06) from one signed-on client to another as SNAC(04,07), with an
// (04,0C) acknowledgement to the sender), so two clients can talk. As the
// captured real servers do, a relayed message keeps the sender's message TLV
// as it is (its character set, UCS-2 too, and text bytes), and the user-info
// block before it lists the capabilities the sender announced (SNAC(02,04)).
// Like the real servers, it reports presence in auto mode: a client that
// lists a contact (SNAC(03,04)) is told of the contact's presence
// (SNAC(03,0B) with a user-info block of six TLVs: its status, its TLV
// 0x000C, the capabilities it announced) when it is added while online,
// when it becomes ready and when its status changes, and of its going
// offline (SNAC(03,0C)).
//
// Authorization mode (with auto mode; OscarAuthorization.cpp) plays a
// server on which every account must authorize its watchers, as observed on
// a real one:
//   - SNAC(03,04) for a contact that has not authorized the sender is
//     dropped without a word before the sender's client-ready SNAC(01,02),
//     and answered with SNAC(03,0A) (same request id) after it;
//   - only a contact that has authorized the watcher is reported (the
//     TLV 0x000C of its status, or the one a test set), and when it
//     becomes ready first with an all-zero TLV 0x000C, then the real one;
//   - typed (channel-4) messages are relayed after the sender's user-info
//     block, authorization requests and grants twice: once as sent, once
//     restated (a grant with the server's short block and an empty text, a
//     request with cookie 0 and the server's own fields before the
//     reason); to a recipient that is offline they are stored and
//     delivered after its next client-ready;
//   - a grant is remembered: from then on the granter may be watched.
// Without it every contact is reported and typed messages are not relayed.
//
// Thread: every public function may be called from any thread; the
// recorded frames and the settings are under one lock. Scripted hooks
// (OnFrame) run on the server's thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/OscarPackets.h"

namespace kestrava::testing {

enum class OscarRole { Login, Session };

// One frame received from a client.
struct OscarFrame {
  int conn = 0;  // connection id (1, 2, ... in accept order)
  OscarRole role = OscarRole::Login;
  std::uint8_t channel = 0;
  std::uint16_t seq = 0;
  Bytes data;         // payload after the 6-byte header
  Bytes Raw() const;  // the whole frame as received
  // For channel 2: SNAC family and subtype (0 when too short); the body
  // after the 10-byte SNAC header.
  std::uint16_t Family() const;
  std::uint16_t SubType() const;
  Bytes SnacBody() const;
  bool IsSnac(std::uint16_t family, std::uint16_t subType) const {
    return channel == 2 && Family() == family && SubType() == subType;
  }
};

// What a client's channel-1 message send (SNAC(04,06)) carries: the
// recipient, and the character set and text bytes of TLV 2's TLV 0101.
struct MessageSend {
  std::string to;
  std::uint16_t charset = 0;
  Bytes text;
};
// Empty for any other frame, and for a message send without a whole text TLV.
std::optional<MessageSend> ReadMessageSend(const OscarFrame& frame);

// What the login server answers to a login frame.
enum class AuthMode {
  None,         // answer nothing (the test sends its own reply, or waits for a time-out)
  Success,      // TLV 1, TLV 5 = session address, TLV 6 = cookie
  Lead008E,     // Success opened by a TLV 0x008E
  BadPassword,  // TLV 1, TLV 4
  TooOften,     // TLV 1, TLV 8
  Malformed,    // first TLV not 0x0001
  CookieType7,  // cookie in a TLV 0x0007
  PortZero,     // session address "127.0.0.1:0"
  Custom,       // customAuthReply as it is
  Refused,      // TLV 1, TLV 8 = refusalReason (no TLV 4)
};

struct OscarServerOptions {
  bool autoMode = false;  // accounts, relaying, presence
  bool sendHello = true;  // hello on every new connection
  AuthMode authMode = AuthMode::Success;
  Bytes customAuthReply;                 // for AuthMode::Custom
  std::uint16_t refusalReason = 0x0005;  // for AuthMode::Refused
  bool closeAfterAuthReply = false;
  bool sessionStartup = true;  // play the start-up exchange on the session server
  // Address the login server names in TLV 5; empty: "127.0.0.1:<session port>".
  std::string sessionAddress;
  Bytes cookie = FromText("COOKIE-0123456789");
  // Rate limiter: (01,07) announces GenerousClass1 and ClassicMessageClass
  // (RateInfoSnacClassic), and from then on every SNAC a session connection
  // sends is counted as real servers count it: a SNAC that takes its class
  // below the limit level is dropped (kept in DroppedFrames, not in
  // Frames), one below the disconnect level closes the connection.
  bool rateLimiter = false;
  bool rateInfoWithLastTime = true;  // (01,07) class records of 35 bytes; false: 30
  // Milliseconds for the levels; empty: a steady clock.
  std::function<std::uint32_t()> rateClock;
  // Authorization mode (with autoMode); see above.
  bool authorizationRequired = false;
};

class OscarServer {
 public:
  OscarServer();
  ~OscarServer();
  OscarServer(const OscarServer&) = delete;
  OscarServer& operator=(const OscarServer&) = delete;

  // Binds both listeners on 127.0.0.1 (port 0: any free port) and starts the
  // thread. False when a port cannot be bound.
  bool Start(std::uint16_t loginPort = 0, std::uint16_t sessionPort = 0);
  // The same on another IPv4 address (a test network's); the login server
  // then names that address for the session server unless `sessionAddress`
  // is set.
  bool StartOn(const std::string& address, std::uint16_t loginPort, std::uint16_t sessionPort);
  void Stop();
  std::uint16_t LoginPort() const { return loginPort_; }
  std::uint16_t SessionPort() const { return sessionPort_; }

  void SetOptions(const OscarServerOptions& options);
  OscarServerOptions Options() const;
  // Auto mode: an account the login server accepts.
  void AddAccount(std::uint32_t uin, const std::string& password);

  // Recorded frames, in arrival order.
  std::vector<OscarFrame> Frames() const;
  std::size_t FrameCount() const;
  // Frames of one role only, and the ids of the connections in accept order.
  std::vector<OscarFrame> FramesOf(OscarRole role) const;
  std::vector<int> Connections(OscarRole role) const;
  // Whether a connection is still open (the client has not closed it).
  bool IsOpen(int conn) const;
  // Auto mode: the connection of a signed-on UIN (0 when none).
  int ConnectionOf(std::uint32_t uin) const;
  void ClearFrames();
  // Authorization mode: whether `owner` has authorized `watcher`; the TLV
  // 0x000C (type, length and value) sent in `uin`'s presence in place of
  // the block of its own status (a scripted client's direct-connection data).
  bool Authorized(std::uint32_t owner, std::uint32_t watcher) const;
  void SetPresenceBlock(std::uint32_t uin, const Bytes& tlv);

  // Sending to a client. The server keeps a FLAP sequence per connection.
  bool SendRaw(int conn, const Bytes& bytes);
  bool SendFrame(int conn, std::uint8_t channel, const Bytes& payload);
  bool SendSnac(int conn, const Bytes& snac) { return SendFrame(conn, 2, snac); }
  // The last connection of a role (0 when none).
  int LastConnection(OscarRole role) const;
  void CloseConnection(int conn);

  // Rate limiter: frames dropped for falling below the limit level, and
  // connections closed for falling below the disconnect level.
  std::vector<OscarFrame> DroppedFrames() const;
  std::vector<int> RateClosedConnections() const;
  // Sends (01,0A) with `code` for a class of the limiter, whose level the
  // server sets to `level` (counted from now). False when there is no such
  // connection or class.
  bool SendRateNotice(int conn, std::uint16_t code, std::uint16_t classId, std::uint32_t level);

  // Called on the server thread after the built-in handling of every frame.
  std::function<void(OscarServer&, const OscarFrame&)> OnFrame;

 private:
  struct Conn;

  void Run();
  void AcceptOn(int listenFd, OscarRole role);
  void ReadFrom(const std::shared_ptr<Conn>& c);
  void HandleFrame(const std::shared_ptr<Conn>& c, const OscarFrame& f);
  void HandleLoginFrame(const std::shared_ptr<Conn>& c, const OscarFrame& f);
  void HandleSessionFrame(const std::shared_ptr<Conn>& c, const OscarFrame& f);
  void RelayMessage(const std::shared_ptr<Conn>& c, const OscarFrame& f);
  // Authorization mode (OscarAuthorization.cpp): true when the frame was
  // one of its own; the client-ready and the end of a connection.
  bool HandleAuthorizationFrame(const std::shared_ptr<Conn>& c, const OscarFrame& f);
  // Whether `watcher` is told of `owner`'s presence: always, unless the
  // server requires authorization and `owner` has not granted it. Under mu_.
  bool SeesPresence(std::uint32_t owner, std::uint32_t watcher) const;
  void AuthorizationReady(const std::shared_ptr<Conn>& c);
  void AuthorizationClosed(const std::shared_ptr<Conn>& c);
  void AddContacts(const std::shared_ptr<Conn>& c, const OscarFrame& f);
  void RelayTyped(const std::shared_ptr<Conn>& c, const OscarFrame& f);
  void SendPresence(const std::shared_ptr<Conn>& to, const std::shared_ptr<Conn>& of,
                    bool placeholderFirst);
  Bytes DcInfoOf(const std::shared_ptr<Conn>& c) const;  // under mu_
  void Deliver(std::uint32_t to, const Bytes& snac, bool store);
  std::shared_ptr<Conn> ReadyConnectionOf(std::uint32_t uin) const;  // under mu_
  Bytes AuthReplyFor(const OscarFrame& loginFrame, std::uint32_t& uinOut);
  // Limiter: counts a received frame; false when it is dropped or closed
  // the connection.
  bool AdmitByRate(const std::shared_ptr<Conn>& c, const OscarFrame& f);
  std::uint32_t RateNow() const;
  std::shared_ptr<Conn> Find(int conn) const;
  bool SendTo(const std::shared_ptr<Conn>& c, std::uint8_t channel, const Bytes& payload);
  void Wake();

  mutable std::mutex mu_;
  OscarServerOptions options_;
  std::map<std::uint32_t, std::string> accounts_;
  std::map<std::string, std::uint32_t> cookies_;  // auto mode: cookie -> UIN
  std::vector<OscarFrame> frames_;
  std::vector<OscarFrame> dropped_;
  std::vector<int> rateClosed_;
  std::map<int, std::shared_ptr<Conn>> conns_;
  int nextConn_ = 1;
  std::uint32_t cookieCounter_ = 0;
  // Authorization mode: (owner, watcher) pairs, the presence blocks set by
  // tests, and typed messages waiting for their recipient.
  std::set<std::pair<std::uint32_t, std::uint32_t>> authorized_;
  std::map<std::uint32_t, Bytes> presenceBlocks_;
  std::map<std::uint32_t, std::vector<Bytes>> stored_;

  int loginFd_ = -1;
  int sessionFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  std::string bindAddress_ = "127.0.0.1";
  std::uint16_t loginPort_ = 0;
  std::uint16_t sessionPort_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kestrava::testing
