// TICQNet: the network link of one TICQClient. It owns the socket (or, for
// the HTTP gateway, the GET and POST sockets) to one ICQ server at a time,
// reassembles the received byte stream into whole FLAP frames, hands each
// frame to its owner, sends the frames the owner has built, and reports
// errors and loss of the connection through callbacks. It reads nothing of a
// frame but its 6-byte header and numbers no outgoing frame.
//
// With proxy type P_HTTP the FLAP stream is tunnelled through the ICQ HTTP
// gateway: long-poll GET requests ("/hello", "/monitor") bring data in, POST
// requests ("/data") take frames out, each on its own short-lived socket.
//
// Owner: TICQClient. Thread: the main thread only; every socket event
// arrives there. The gateway's outgoing queue is the one structure shared
// with socket threads and is only touched under its lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "icq/client/RatePacer.h"
#include "net/SocketHolder.h"
#include "toolkit/ErrorTypes.h"
#include "toolkit/ConnectionSettings.h"
#include "toolkit/ProxyType.h"

namespace kestrava {

class TEventSocket;
class TNetBuffer;

// The 6-byte FLAP header of a received frame, numbers in host order.
struct TFlapHeader {
  std::uint8_t Marker = 0;
  std::uint8_t Channel = 0;
  std::uint16_t Seq = 0;
  std::uint16_t Length = 0;  // data bytes after the header
};

class TICQNet {
 public:
  static constexpr std::size_t kMaxFrameData = 8192;
  static constexpr std::size_t kFlapHeaderSize = 6;

  using TOnLinkError =
      std::function<void(TICQNet* Sender, TErrorType ErrorType, const std::string& ErrorMsg)>;
  using TOnFrameReceived = std::function<void(const TFlapHeader& Header, const std::uint8_t* Data)>;
  using TOnLinkEvent = std::function<void(TICQNet* Sender)>;
  using TOnFrameDump = std::function<void(TICQNet* Sender, const std::uint8_t* Buffer,
                                          bool Incoming, std::uint32_t Length)>;

  TICQNet();
  ~TICQNet();
  TICQNet(const TICQNet&) = delete;
  TICQNet& operator=(const TICQNet&) = delete;

  // Where to connect and by which route, handed over whole by the client
  // before every connection attempt.
  TConnectionSettings Settings;
  TICQLangType ErrorLanguage = LANG_EN;
  // Host name of the ICQ HTTP gateway for the first ("/hello") request.
  std::string GatewayHost = "http.proxy.icq.com";

  // Callbacks; an empty one is skipped.
  TOnLinkError OnLinkError;
  TOnFrameReceived OnFrameReceived;
  TOnLinkEvent OnLinkClosed;
  TOnLinkEvent OnLinkFailed;
  TOnFrameDump OnFrameDump;

  // Starts a new connection with the current settings; always from scratch
  // (both sockets released, reassembly reset). An unknown proxy type leaves the
  // link idle and reports nothing.
  void Open();
  // Releases both sockets, then raises OnLinkClosed.
  void Close();
  // Releases both sockets and raises nothing.
  void ReleaseSockets();
  // Sends one finished frame; dropped silently when not connected. Frames
  // pass the rate pacer first: while the server's rate classes say so, a
  // frame waits in the pacer's queue and leaves later, in order.
  void SendFrame(const std::uint8_t* Buffer, std::size_t Length);

  // The rate classes of the session server (SNAC(01,07)) and changes to
  // them (SNAC(01,0A)); a new connection forgets them.
  void SetRateClasses(TRateInfo info) { pacer_.SetClasses(std::move(info)); }
  void ApplyRateChange(const TRateClass& changed) { pacer_.ApplyChange(changed); }
  TRatePacer& Pacer() { return pacer_; }

  // The reason given when a connection is dropped because the server
  // stopped answering for `seconds`.
  static std::string NoAnswerText(int seconds);
  // True while a main socket exists (connecting or connected).
  bool HasMainSocket() const { return static_cast<bool>(main_); }

  // A stand-in for the network, for fuzzers and benchmarks that drive a
  // client without a server. While one is set, Open opens no socket (the
  // link is connected until it is closed or released), every frame the link
  // writes goes to it (after OnFrameDump, as on a socket), and the peer's
  // bytes come in through ReceiveBytes. Set it before Open.
  using TTransportWrite = std::function<void(const std::uint8_t* Buffer, std::size_t Length)>;
  void SetTransport(TTransportWrite write) { transport_ = std::move(write); }

  // Reassembly of received FLAP bytes, as the main socket's bytes go through
  // it. Public so that the gateway parser, tests, fuzzers and benchmarks can
  // feed it directly.
  void ReceiveBytes(const std::uint8_t* data, std::size_t count);

  // Parses one gateway response body (a run of gateway packets) and acts on
  // each packet. Returns false when handling stopped because the main socket
  // was released meanwhile (so no renewal must follow).
  bool HandleGatewayBody(const std::uint8_t* body, std::size_t count);

  // Gateway state, readable for tests.
  const std::string& GatewaySessionId() const { return sessionId_; }
  const std::string& GatewaySessionHost() const { return sessionHost_; }
  std::uint16_t GatewaySessionPort() const { return sessionPort_; }
  std::uint16_t GatewayRequestSeq() const { return requestSeq_; }

 private:
  using SocketPtr = TEventSocket*;

  void ResetReassembly();
  // Writes a frame the pacer lets go.
  void WriteFrame(const std::uint8_t* Buffer, std::size_t Length);
  // A frame too long (code 1) or with a bad marker (code 3): reports the
  // error, releases both sockets and raises OnLinkFailed.
  void StreamBroken(int code);
  SocketPtr CreateSocket(TProxyType kind);
  // Creates, addresses and connects the main socket.
  void OpenMain(bool resolveAtProxy);
  // A SOCKS4 server refused the 4A form with 91: one more try in the plain
  // form, with the name resolved here. True when the retry was started.
  bool RetrySocks4Plain(SocketPtr socket);
  void InstallHandlers(SocketPtr socket);
  // Let the main or the POST socket go (if any): the slot is emptied first,
  // so the socket's late events find it no longer the link's.
  void ReleaseMain();
  void ReleasePost();
  void LetGo(TSocketHolder<TEventSocket> socket);
  // Keeps a socket that still has bytes to write in draining_ (taking it
  // from `socket`); false when it can go at once.
  bool DeferRelease(TSocketHolder<TEventSocket>& socket);
  void ReleaseDrained(SocketPtr socket);
  void ReleaseOther(SocketPtr from);

  // Socket events.
  void SocketConnected(SocketPtr socket);
  void SocketError(SocketPtr socket, TErrorType kind, const std::string& text);
  void SocketConnectError(SocketPtr socket);
  void SocketDisconnected(SocketPtr socket);
  void SocketReceived(SocketPtr socket, const std::uint8_t* data, std::size_t count);

  // Gateway mode.
  // An HTTP socket through the web proxy to the gateway session's host.
  SocketPtr NewGatewaySocket();
  void GatewayRenewMain();
  void GatewayRenewPost();
  void GatewaySendRequest(SocketPtr socket, std::string_view method, const std::string& url,
                          const std::string& host, std::size_t bodyLength);
  void GatewayFlush();
  void GatewayHandlePacket(std::uint16_t type, const std::uint8_t* packet, std::size_t length);

  // Reassembly area: the header and up to 8192 data bytes of one frame.
  std::uint8_t area_[kFlapHeaderSize + kMaxFrameData] = {};
  std::uint16_t received_ = 0;
  bool headerParsed_ = false;
  TFlapHeader header_;

  TSocketHolder<TEventSocket> main_;
  TSocketHolder<TEventSocket> post_;
  // Bumped whenever the main socket is released or replaced, so the rest of
  // a chunk is dropped when a callback released the socket it came from.
  std::uint32_t mainGeneration_ = 0;
  // Set by a reassembly error: further bytes are ignored until Open, so a
  // rejected frame header can never make the area overflow.
  bool broken_ = false;
  // The one plain-form SOCKS4 retry of this Open has been made.
  bool socks4Retried_ = false;
  // Handlers installed on sockets hold this token; it is cleared when the
  // link is destroyed, so a released socket's late event touches nothing.
  std::shared_ptr<TICQNet*> self_;
  // Released sockets whose queued bytes are still being written.
  std::vector<TSocketHolder<TEventSocket>> draining_;
  // Every outgoing frame passes through it; emptied when the link ends.
  TRatePacer pacer_;
  // The stand-in for the network, and whether it is open.
  TTransportWrite transport_;
  bool transportOpen_ = false;

  // Gateway state.
  std::unique_ptr<TNetBuffer> queue_;
  bool helloSent_ = false;
  bool postReady_ = false;
  std::string sessionId_;
  std::string sessionHost_;
  std::uint16_t sessionPort_ = 0;
  std::uint16_t requestSeq_ = 0;
  bool loginDataPending_ = false;
};

}  // namespace kestrava
