// Private to the transport: the descriptors of one socket thread, the rule
// that keeps them safe to close, and the operating system's socket calls
// (POSIX sockets in SocketIo_posix.cpp, Winsock 2 in win/SocketIo_win.cpp),
// so the socket classes stay one code.
//
// The socket descriptor is used by the socket thread only inside a "use"
// (BeginUse/EndUse); the owner closes it only when no use is in progress,
// after shutting it down and waking the thread, so a blocked call returns
// at once and a descriptor number is never closed under a thread that still
// uses it. The wake-up (an eventfd; on Windows an event object) lives as
// long as the object. A socket thread sleeps on its socket and its wake-up
// together and never polls.
//
// Socket handles are ints: Winsock's handles fit in 32 bits.
//
// Thread: the owner's thread and the socket thread, as stated per member.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace kestrava::net_detail {

// Outcome of one non-blocking receive. TimedOut: the operating system gave
// the connection up because the peer stopped answering (keep-alive probes
// or data left unacknowledged, see net_os::WatchPeer).
enum class RecvStatus { Data, NoData, Closed, Reset, TimedOut, Failed };

// Send's result when the operating system gave the connection up because
// the peer stopped acknowledging.
inline constexpr long kSendTimedOut = -2;

class SocketIo {
 public:
  SocketIo();
  ~SocketIo();
  SocketIo(const SocketIo&) = delete;
  SocketIo& operator=(const SocketIo&) = delete;

  // Owner: hands a descriptor to the object (before the thread starts).
  void Set(int fd);
  // Thread: the descriptor for one use, or -1 when it is closed or `stop`
  // holds. Every successful BeginUse is paired with EndUse.
  template <typename Stop>
  int BeginUse(Stop stop) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || stop()) return -1;
    inUse_ = true;
    return fd_;
  }
  void EndUse() {
    std::lock_guard lock(mutex_);
    inUse_ = false;
    idle_.notify_all();
  }
  // Any thread: shuts the connection down (a blocked send or receive
  // returns) and wakes a sleeping thread.
  void Interrupt();
  // Any thread: wakes a thread sleeping on its socket (SendData, stops).
  void Wake() const;
  // Owner or thread: waits until no use is in progress, then closes the
  // descriptor. The caller has made any use end (Interrupt) first.
  void Close();

  // Thread, inside a use of `fd`. Each sleeps on the socket and the wake-up.
  //
  // Connects to ip:port (network byte order) without blocking the stop
  // request: true when connected; false on failure or when `stop` holds
  // after a wake.
  bool Connect(int fd, std::uint32_t ip, std::uint16_t port, const std::function<bool()>& stop);
  // Sends up to `len` bytes, waiting while the socket cannot take them;
  // the count sent, kSendTimedOut when the peer stopped answering, or -1 on
  // any other failure or when `stop` holds after a wake.
  long Send(int fd, const void* data, std::uint32_t len, const std::function<bool()>& stop);
  // Sleeps until the socket has input (data, a close, an error, or on a
  // listener a connection), the thread is woken, or `timeoutMs` passed
  // (negative: no limit). Ready tells whether there is input; false from the
  // call itself means the wait failed.
  bool WaitInput(int fd, bool& ready, int timeoutMs = -1);
  // Receives what is there without waiting.
  RecvStatus Receive(int fd, void* buffer, std::uint32_t size, std::uint32_t& got);
  // Seconds since the peer last answered anything (data, or an
  // acknowledgement of ours or of a keep-alive probe); -1 when the system
  // cannot tell. Still readable after the system gave the connection up.
  static int SecondsUnanswered(int fd);

 private:
  struct Os;  // the wake-up and the socket's wait state
  std::unique_ptr<Os> os_;
  std::mutex mutex_;
  std::condition_variable idle_;
  int fd_ = -1;
  bool inUse_ = false;
};

}  // namespace kestrava::net_detail

// The operating system's socket calls outside a socket thread's loop.
namespace kestrava::net_os {

// Starts the socket library once per process (Winsock); nothing on Linux.
// Every call below does it first.
void StartNetworking();
// Waits up to `microseconds` for `fd` to become readable.
bool WaitReadable(int fd, std::uint32_t microseconds);

// How a connection notices a peer that went silent (a router restarted, a
// NAT forgot the mapping, the far end vanished without a close): TCP
// keep-alive probes after kKeepAliveIdleSeconds without traffic, one every
// kKeepAliveIntervalSeconds, and data that stays unacknowledged, each given
// up after kUnansweredSeconds. The probes also keep a NAT's mapping alive.
// The bound stays well below a minute: the bot signs on again on its
// minute tick, and a link given up just after a tick waits for the next.
inline constexpr int kKeepAliveIdleSeconds = 20;
inline constexpr int kKeepAliveIntervalSeconds = 5;
inline constexpr int kKeepAliveProbes = 5;
inline constexpr int kUnansweredSeconds = 45;

// What the operating system was told to watch on one connection.
struct PeerWatch {
  // Seconds without an answer after which the system gives the connection
  // up (0: it does not watch the peer at all).
  int silentSeconds = 0;
  // Whether data that is never acknowledged is given up within that time
  // too (on some systems only an idle connection is probed).
  bool unackedBounded = false;
};

// Switches keep-alive probes on for a stream socket and bounds how long its
// data may stay unacknowledged, as far as the system allows.
PeerWatch WatchPeer(int fd);
// What WatchPeer achieves on this system, learnt once from a socket of its
// own: a client whose connections the system cannot fully watch has to ask
// the peer for an answer itself after a long silence.
PeerWatch SystemPeerWatch();

// A new IPv4 stream socket, not inherited by child processes; -1 on failure.
// A listener is made non-blocking.
int NewStreamSocket(bool listener);
void CloseSocket(int fd);
// Binds to every local address on `port` (0: any free port).
bool BindAny(int fd, std::uint16_t port);
// Lets a port be listened on again while old connections linger.
void ReuseAddress(int fd);
bool Listen(int fd, int backlog);
// Accepts one pending connection: its handle, or -1 with `transient` telling
// whether the failure concerns only that vanished connection.
int Accept(int fd, bool& transient);
// The IPv4 address (network byte order) of the peer of a connected socket;
// 0 when it cannot be told.
std::uint32_t PeerAddress(int fd);
// The local port of a bound socket; 0 when it cannot be told.
std::uint16_t LocalPort(int fd);

}  // namespace kestrava::net_os
