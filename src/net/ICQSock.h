// ICQSock: the network transport. TCP connections that run on threads of
// their own and report to their owner on the main thread, the locked net
// buffer between owner and thread, SOCKS4/4A/5 and HTTP(S) proxy sockets,
// the listening server and a few host functions. IPv4 only.
//
// Threads. Every socket (TCustomSocket and below) and the listening server
// (TTCPServer) is a thread of its own (net/Thread.h). The thread blocks in
// poll() on its descriptor and a wake-up descriptor (an idle connection costs
// no CPU); SendData wakes it, so queued bytes leave at once. Every Handle*
// notification runs on the main thread while the socket thread waits; the
// owner's events therefore run on the main thread, one at a time. The only
// structure both sides touch is SendQueue (with SentNotified) under its lock.
//
// Ownership. The owner creates a socket, sets its fields, calls Connect (or
// Attach) and later destroys it, or calls Release() to be rid of it without
// waiting. Never destroy a socket from inside one of its own events: call
// Release() there (the object goes away after the event has returned).
// A socket serves one connection; it is never started twice.
//
// Closing. Disconnect shuts the connection down and wakes the thread; the
// descriptor is closed only where no thread uses it, so a number reused by an
// unrelated open is never touched. After Disconnect no notification follows
// except one already under way.
//
// Fields are public in the style of published properties; set the address,
// proxy and credential fields before Connect. All fields are main-thread
// fields unless marked otherwise.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/ErrorTypes.h"
#include "toolkit/ConnectionSettings.h"
#include "toolkit/ProxyType.h"
#include "net/NetEvents.h"
#include "net/ProxyHandshake.h"
#include "net/Thread.h"

namespace kestrava {

// TProxyType (toolkit/ProxyType.h) picks the socket class: P_NONE
// TEventSocket, P_SOCKS4 TSOCKS4Socket, P_SOCKS5 TSOCKS5Socket, P_HTTPS
// THTTPSSocket, P_HTTP THTTPSocket.

// The value of a socket handle that is not there.
inline constexpr int INVALID_SOCKET_HANDLE = -1;
// "No address": what name resolution gives when it fails.
inline constexpr std::uint32_t INADDR_ALL_ONES = 0xFFFFFFFFu;

// Error codes of the transport (texts from ErrorText in ErrorLanguage).
inline constexpr int ERRCODE_TIMEOUT = 9;
inline constexpr int ERRCODE_SEND = 10;
inline constexpr int ERRCODE_RESOLVE = 11;
inline constexpr int ERRCODE_CONNECT = 12;
inline constexpr int ERRCODE_RECEIVE = 13;
inline constexpr int ERRCODE_CREATE_SOCKET = 14;
inline constexpr int ERRCODE_SOCKS4_CONNECT = 15;
inline constexpr int ERRCODE_SOCKS5_METHOD = 16;
inline constexpr int ERRCODE_SOCKS5_AUTH = 17;
inline constexpr int ERRCODE_SOCKS5_CONNECT = 18;
inline constexpr int ERRCODE_HTTP_STATUS = 19;
inline constexpr int ERRCODE_HTTP_OVERFLOW = 20;
inline constexpr int ERRCODE_ACCEPT = 21;
inline constexpr int ERRCODE_BIND = 22;
inline constexpr int ERRCODE_LISTEN = 23;

// ---------------------------------------------------------------------------
// TNetBuffer: the queue of byte chunks an owner leaves for its socket thread.
// Every AddData makes one chunk of at most 65,535 bytes (longer data is cut
// there); chunks are never merged. Only Lock and Unlock lock: callers bracket
// every other operation with them. Owned by its socket (or by the network
// link for the gateway queue); any thread that holds the lock.
struct TNetChunk {
  std::vector<std::uint8_t> Data;  // the stored bytes (Len of them)
  std::uint16_t Len = 0;           // bytes stored
  std::uint16_t Pos = 0;           // bytes already taken from the front
};

class TNetBuffer {
 public:
  static constexpr std::uint32_t MaxChunk = 65535;

  TNetBuffer() = default;
  TNetBuffer(const TNetBuffer&) = delete;
  TNetBuffer& operator=(const TNetBuffer&) = delete;

  // Holds the buffer's lock until the holder goes (or its unlock()):
  //   auto held = buffer.Hold();
  [[nodiscard]] std::unique_lock<std::mutex> Hold() { return std::unique_lock<std::mutex>(mutex_); }

  // Frees every chunk.
  void Clear();
  // Appends one chunk with the first min(Len, 65535) bytes; Len 0 appends an
  // empty chunk.
  void AddData(const void* Data, std::uint32_t Len);
  // Copies the first chunk's untaken bytes to Dest (room for 65,535 bytes)
  // and returns their count; 0 when there is no chunk or it is used up.
  // Removes nothing.
  std::uint32_t GetData(void* Dest) const;
  // Marks Count more bytes of the first chunk taken; true when it is used up
  // (or there is no chunk).
  bool Consume(std::uint16_t Count);
  // Frees the first chunk, if any.
  void DropFirst();
  // Sum of Len over all chunks (taken bytes still count).
  std::uint32_t TotalSize() const;
  // Number of chunks (for tests and diagnostics).
  std::size_t ChunkCount() const { return chunks_.size(); }

 private:
  std::mutex mutex_;
  std::deque<TNetChunk> chunks_;
};

// Whether this system gives up a connection whose peer stopped answering
// within about a minute, also while data waits for acknowledgement (where
// it does not, a client must ask a silent peer for an answer itself). Any
// thread; learnt once per process.
bool SystemGivesUpSilentPeers();

// ---------------------------------------------------------------------------
// TCustomSocket: one TCP connection whose object is also its thread.
// The six Handle* notifications run on the main thread; in this class
// HandleError, HandleConnectError and HandleDisconnect call Disconnect and
// the other three do nothing.
class TCustomSocket : public TThread {
 public:
  TCustomSocket();
  ~TCustomSocket() override;

  // Starts an outgoing connection to Host:Port (resolve, connect, then the
  // receive loop on the thread). Nothing when Active. A stream socket that
  // cannot be created records failure 14 and raises HandleError at once.
  void Connect();
  // Takes an accepted connection's handle and starts the thread. Nothing
  // when Active.
  void Attach(int handle);
  // Stops the thread's use of the connection and closes it; clears Active.
  // Does not wait for the thread to end.
  void Disconnect();
  // Queues Len bytes (at most 65,535; the rest is dropped) as one chunk and
  // wakes the thread. Len 0 does nothing. Any thread.
  void SendData(const void* Buffer, std::uint32_t Len);
  void SendStr(const std::string& Text);

  // The socket handle; -1 when there is none. The number stays an
  // identifier only: the descriptor itself belongs to the socket.
  int Handle = INVALID_SOCKET_HANDLE;
  std::string Host;        // where Connect connects (for a proxy socket: the proxy)
  std::uint16_t Port = 0;  // port of Host
  // Address of Host in network order, resolved by the thread; all ones when
  // resolution failed. Written by the socket thread.
  std::atomic<std::uint32_t> HostIP{0};
  bool Outgoing = false;  // started by Connect (true) or Attach (false)
  bool Active = false;    // from Connect/Attach until Disconnect
  // Set when the connection stands; cleared only when Connect or Attach
  // begins, so it stays set after the connection has ended. Written by the
  // socket thread.
  std::atomic<bool> Connected{false};
  TNetBuffer SendQueue;
  // HandleDataSent was raised for the queue's present empty state. Guarded
  // by SendQueue's lock.
  bool SentNotified = false;
  TICQLangType ErrorLanguage = LANG_EN;
  std::string ErrorMsg;  // text of the most recent failure
  // Set (main thread, before HandleError) when the operating system gave
  // the connection up because the peer stopped answering: the seconds of
  // silence it allowed. 0 otherwise; cleared by Connect and Attach.
  int SilentSeconds = 0;
  // The block being delivered; valid only while HandleReceive runs.
  const std::uint8_t* RecvData = nullptr;
  std::uint32_t RecvLen = 0;

 protected:
  virtual void HandleError();
  virtual void HandleConnect();
  virtual void HandleConnectError();
  virtual void HandleDisconnect();
  virtual void HandleReceive();
  virtual void HandleDataSent();

  void RunThread() override;
  void WakeThread() override;
  void AfterRun() override;
  // ErrorMsg := text of error `code` in ErrorLanguage (main thread).
  void RecordFailure(int code);
  // Input is due within `ms` from now: if none has arrived by then,
  // HandleInputDeadline runs (once, on the main thread). Clearing lifts it.
  // Main thread.
  void SetInputDeadline(std::uint32_t ms);
  void ClearInputDeadline();
  // Nothing in this class.
  virtual void HandleInputDeadline();

 private:
  friend struct SocketThreadBody;
  struct Io;
  std::unique_ptr<Io> io_;
};

// ---------------------------------------------------------------------------
// How long a proxy may take over its handshake, from the TCP connection to
// its last reply byte. A proxy that goes silent fails the connection with
// the code 9 text ("Connection timed out").
inline constexpr std::uint32_t kProxyHandshakeTimeoutMs = 30000;

// TProxySocket: adds the destination a proxy is asked to reach and the proxy
// credentials. When ProxyResolve is false the thread resolves DestHost
// locally into DestIP before it connects (a failure leaves all ones and is
// not reported; the handshake then carries 255.255.255.255).
class TProxySocket : public TCustomSocket {
 public:
  TProxySocket() = default;
  ~TProxySocket() override;

  std::string DestHost;
  std::uint16_t DestPort = 0;
  // Written by the socket thread before it connects.
  std::atomic<std::uint32_t> DestIP{0};
  std::string ProxyUserID;
  std::string ProxyPass;
  bool ProxyAuth = false;
  bool ProxyResolve = false;
  // The proxy handshake is done, or none is needed. While false, received
  // bytes go to the handshake and OnConnect is held back.
  bool ProxyReady = false;
  // The handshake's time limit (tests shorten it).
  std::uint32_t HandshakeTimeoutMs = kProxyHandshakeTimeoutMs;

  // Points the socket at the proxy (Host, Port) and takes its credentials
  // and resolve choice; the destination is set apart.
  void UseProxy(const TProxySettings& proxy) {
    Host = proxy.Host;
    Port = proxy.Port;
    ProxyUserID = proxy.UserID;
    ProxyPass = proxy.Pass;
    ProxyAuth = proxy.Auth;
    ProxyResolve = proxy.Resolve;
  }

 protected:
  void RunThread() override;
  // The request the handshake carries: destination and credentials.
  ProxyRequest HandshakeRequest() const;
};

// ---------------------------------------------------------------------------
// TEventSocket: raises events for the notifications. HandleError,
// HandleConnectError and HandleDisconnect disconnect before their event, so
// a handler finds the socket closed. Events run on the main thread.
using TOnSocketReceive =
    std::function<void(TObject* Sender, const std::uint8_t* Buffer, std::uint32_t BufLen)>;

class TEventSocket : public TProxySocket {
 public:
  TEventSocket() = default;
  ~TEventSocket() override;

  TNotifyEvent OnConnect;       // connected (for a proxy: after the handshake)
  TOnError OnError;             // ERR_SOCKET; ERR_CONNTIMEOUT when the peer stopped answering
  TNotifyEvent OnDisconnect;    // the peer closed, reset or aborted
  TNotifyEvent OnConnectError;  // connect failed or the proxy refused; text in ErrorMsg
  TOnSocketReceive OnReceive;   // a block of received bytes (lent for the call)
  TNotifyEvent OnDataSent;      // the send queue ran empty

 protected:
  void HandleError() override;
  void HandleConnect() override;
  void HandleConnectError() override;
  void HandleDisconnect() override;
  void HandleReceive() override;
  void HandleDataSent() override;

  // Delivers `len` bytes through HandleReceive (used by the handshakes for
  // the bytes after a proxy's reply); nothing when the socket was
  // disconnected or told to stop (Release) meanwhile.
  void DeliverRest(const std::uint8_t* data, std::uint32_t len);

  // Expires when the object is destroyed: a handshake that raised an event
  // checks it before it touches its fields again.
  std::weak_ptr<char> Alive() const { return life_; }

  // The handshakes' common steps. BeginHandshake starts its time limit.
  // RunHandshakeStep sends the step's requests; a failed step leaves its
  // text in ErrorMsg and raises HandleConnectError (`asConnectError`) or
  // HandleError, and gives false (the socket may be gone then).
  // EndHandshake sets ProxyReady and lifts the time limit.
  void BeginHandshake();
  bool RunHandshakeStep(const HandshakeStep& step, bool asConnectError);
  void EndHandshake();
  // The handshake's time limit ran out: the code 9 text and
  // HandleConnectError, unless the handshake is done.
  void HandleInputDeadline() override;

  // Calls an event through a copy, so a handler may replace the event or
  // destroy the socket; true when the socket still exists afterwards.
  template <typename Event, typename... Args>
  bool RaiseEvent(const Event& event, Args&&... args) {
    if (!event) return true;
    std::weak_ptr<char> alive = life_;
    Event copy = event;
    copy(std::forward<Args>(args)...);
    return !alive.expired();
  }

  // THTTPSocket reports its TCP connection at once, even before ProxyReady.
  bool reportTcpConnect_ = false;

 private:
  std::shared_ptr<char> life_ = std::make_shared<char>();
};

// ---------------------------------------------------------------------------
// SOCKS proxy sockets. The owner sets Host/Port to the proxy and
// DestHost/DestPort to the destination. The handshake runs on the main
// thread inside HandleConnect/HandleReceive; success sets ProxyReady and
// raises OnConnect, a refusal raises OnConnectError with the reason in
// ErrorMsg. Texts too long for the protocol's fields fail the handshake the
// same way instead of being sent.
class TSOCKSSocket : public TEventSocket {
 public:
  ~TSOCKSSocket() override;

 protected:
  // Runs the step of a SOCKS handshake: failures raise HandleConnectError;
  // done sets ProxyReady, raises HandleConnect and delivers the bytes after
  // the reply. `data`/`len` is the block the step was fed.
  void FinishStep(const HandshakeStep& step, const std::uint8_t* data, std::uint32_t len);

  TSOCKSSocket() = default;
};

// SOCKS4, and SOCKS4A when ProxyResolve is true and DestHost is a name: a
// dotted IPv4 destination always goes out in the plain form, which every
// SOCKS4 server accepts. The user ID goes out only when ProxyAuth is true
// (at most 247 bytes).
class TSOCKS4Socket : public TSOCKSSocket {
 public:
  TSOCKS4Socket() = default;
  ~TSOCKS4Socket() override;

  static constexpr std::uint8_t kRejected = 91;  // request rejected or failed

  // Whether the request asked the proxy to resolve DestHost (the 4A form),
  // and the result code of its reply (0 until one came).
  bool SentName = false;
  std::uint8_t ResultCode = 0;

 protected:
  void HandleConnect() override;
  void HandleReceive() override;

 private:
  std::unique_ptr<Socks4Handshake> handshake_;
};

// SOCKS5 with no authentication or user name and password. The connect
// reply is read by its address type (IPv4, domain name or IPv6), so bytes
// after it are never taken for part of it.
class TSOCKS5Socket : public TSOCKSSocket {
 public:
  TSOCKS5Socket() = default;
  ~TSOCKS5Socket() override;

  // 0 waiting for the method reply, 1 for the authentication reply, 2 for
  // the connect reply.
  std::uint16_t HandshakeStage() const { return handshake_ ? handshake_->Stage() : 0; }

 protected:
  void HandleConnect() override;
  void HandleReceive() override;

 private:
  std::unique_ptr<Socks5Handshake> handshake_;
};

// ---------------------------------------------------------------------------
// THTTPSSocket: an HTTP/1.0 CONNECT tunnel. Raises no OnConnect; the owner
// learns the tunnel stands from the data that follows. A response header
// that does not end within 8,192 bytes fails with the code 20 text.
class THTTPSSocket : public TEventSocket {
 public:
  THTTPSSocket();
  ~THTTPSSocket() override;

 protected:
  void HandleConnect() override;
  void HandleReceive() override;

 private:
  std::unique_ptr<HttpConnectHandshake> handshake_;
};

// THTTPSocket: one HTTP exchange through a web proxy. OnConnect comes as soon
// as the TCP connection stands (the owner writes its request there); the
// body of a "200 OK" response (by its Content-Length) is delivered in one
// OnReceive. A header that does not end within 65,536 bytes, or header plus
// body over 65,535 bytes, fails with the code 20 text. The exchange has no
// time limit of its own (a gateway's reply may wait for news).
class THTTPSocket : public TEventSocket {
 public:
  THTTPSocket();
  ~THTTPSocket() override;

  // The body length the header announced; 0 until the header has been read.
  std::uint32_t ContentLength() const { return reply_.ContentLength(); }

 protected:
  void HandleConnect() override;
  void HandleReceive() override;

 private:
  HttpReplyGatherer reply_;
};

// ---------------------------------------------------------------------------
// Host functions. Any thread.

// Dotted-decimal address, else the first IPv4 address of a name lookup;
// all ones when both fail. Network order.
std::uint32_t ResolveHost(const std::string& Name);
// True when `handle` is readable within `microseconds`.
bool WaitReadable(int handle, std::uint32_t microseconds);
// An IPv4 address of this host: the last one its name resolves to; all ones
// when the lookup fails.
std::uint32_t LocalAddress();
// Network-order address in dotted decimal.
std::string AddressToText(std::uint32_t Address);

// ---------------------------------------------------------------------------
// Listening server.

// The ports a listener may take, both ends included.
struct TPortRange {
  std::uint16_t First = 0;
  std::uint16_t Last = 0;
};

// The first port of `range` that a probe socket can bind on any local
// address; 0 when none (or Last < First). Nothing reserves it: anything may
// take the port before a listener binds it, so a listener that wants a port
// of a range uses TTCPServer::StartInRange instead. Any thread.
std::uint16_t FindFreePort(TPortRange range);

using TOnClientConnect = std::function<void(TObject* Sender, int Handle)>;

// TTCPServer: a thread that listens on Port and accepts connections. Each
// accepted handle goes to OnClientConnect on the main thread (the thread
// waits), which takes it over. Stop closes the listening port at once.
class TTCPServer : public TThread {
 public:
  TTCPServer();
  ~TTCPServer() override;

  // Binds Port on any local address and listens (backlog 5), then starts the
  // thread. On failure: ErrorMsg (code 22 or 23), HandleError at once, false.
  bool Start();
  // Binds and listens on the first port of `range` (in increasing order)
  // that can be had, then starts the thread; Port becomes the port the
  // socket listens on (the one the system chose when that is port 0). A
  // port taken by anything else, even between this bind and its listen, is
  // passed over for the next. When no port of the range (or none, Last <
  // First) can be had: Port 0, ErrorMsg (code 22), HandleError at once,
  // false. Any thread, while no other thread uses this server.
  bool StartInRange(TPortRange range);
  // Asks the thread to stop and closes the listening handle.
  void Stop();

  int Handle = INVALID_SOCKET_HANDLE;  // the listening handle
  std::uint16_t Port = 0;
  int Accepted = INVALID_SOCKET_HANDLE;  // handle accepted last (thread-written)
  TICQLangType ErrorLanguage = LANG_EN;
  std::string ErrorMsg;
  TOnError OnError;
  TOnClientConnect OnClientConnect;

 protected:
  // Stop, then OnError(Self, ERR_SOCKET, ErrorMsg). Main thread.
  virtual void HandleError();
  void RunThread() override;
  void WakeThread() override;
  void AfterRun() override;

 private:
  struct Io;
  std::unique_ptr<Io> io_;
};

// The server class TSrvSocket creates.
class TServerSocket : public TTCPServer {
 public:
  TServerSocket() = default;
  ~TServerSocket() override;
};

class TMySocket;
using TOnSrvClientConnect = std::function<void(TObject* Sender, std::unique_ptr<TMySocket> Socket)>;
// Asked before an accepted connection gets a socket object (and a thread):
// false closes it at once. RemoteAddress is the peer's IPv4 address in
// network order (0 when it could not be read).
using TOnSrvAdmit = std::function<bool(TObject* Sender, std::uint32_t RemoteAddress)>;
using TOnMySocketReceive = std::function<void(TObject* Sender, int Handle,
                                              const std::uint8_t* Buffer, std::uint32_t BufLen)>;

// TSrvSocket: owns a TServerSocket and turns each accepted connection into an
// attached TMySocket handed to OnClientConnect (which takes it over; with no
// handler set the connection is closed). Main thread; owned by its creator.
class TSrvSocket : public TObject {
 public:
  TSrvSocket();
  ~TSrvSocket() override;

  // Listens on `port` (0: a port the system chooses, while Port stays 0).
  void Listen(std::uint16_t port);
  // Listens on the first port of `range` that can be had
  // (TTCPServer::StartInRange); Port is the port listened on, 0 when none
  // could be had (Listening false, the server's OnError raised).
  void ListenInRange(TPortRange range);
  void Stop();

  TServerSocket* Server = nullptr;  // owned; self-released on destruction
  std::uint16_t Port = 0;
  bool Listening = false;
  TOnSrvClientConnect OnClientConnect;
  TOnSrvAdmit OnAdmit;  // empty: every connection is taken
  TOnError OnError;     // the server's failures, with the server as Sender
};

// TMySocket: wraps one TEventSocket for the direct-connection sessions. Every
// event has the TMySocket as Sender; OnReceive also passes the connection's
// handle. Main thread; owned by whoever received it (never destroy it from
// inside its own event: defer, e.g. with PostToMainThread).
class TMySocket : public TObject {
 public:
  TMySocket();
  ~TMySocket() override;

  void Attach(int handle);
  // Disconnects the inner socket when it is Connected or still starting.
  void Disconnect();
  void SendData(const void* Buffer, std::uint32_t Len);
  bool Connected() const { return Inner->Connected.load(); }

  std::unique_ptr<TEventSocket> Inner;
  int AttachedHandle = INVALID_SOCKET_HANDLE;
  // The peer's IPv4 address (network order) of an accepted connection; 0
  // otherwise. Set by TSrvSocket.
  std::uint32_t RemoteAddress = 0;

  TNotifyEvent OnConnect;
  TOnError OnError;
  TNotifyEvent OnConnectError;
  TNotifyEvent OnDisconnect;
  TOnMySocketReceive OnReceive;
  TNotifyEvent OnDataSent;

 private:
  std::shared_ptr<char> life_;  // expires with the object (see the relays)
};

}  // namespace kestrava
