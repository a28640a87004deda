// The socket calls on Windows: Winsock 2. Each socket is tied to an event
// object with WSAEventSelect (which also makes it non-blocking), and a
// socket thread sleeps in WSAWaitForMultipleEvents on that event and its
// wake-up event together.
//
// WSAEnumNetworkEvents reports each network event once, so what a wait
// learns beyond what it was waiting for (input seen while waiting to send,
// the peer's close) is kept for the next wait.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>

#include <mutex>

#include "net/SocketIo.h"

namespace kestrava::net_os {

void StartNetworking() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
  });
}

bool WaitReadable(int fd, std::uint32_t microseconds) {
  if (fd < 0) return false;
  StartNetworking();
  fd_set set;
  FD_ZERO(&set);
  FD_SET(static_cast<SOCKET>(fd), &set);
  timeval limit{};
  limit.tv_sec = static_cast<long>(microseconds / 1000000u);
  limit.tv_usec = static_cast<long>(microseconds % 1000000u);
  return ::select(0, &set, nullptr, nullptr, &limit) > 0;
}

int NewStreamSocket(bool listener) {
  StartNetworking();
  const SOCKET s =
      ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return -1;
  if (listener) {
    u_long on = 1;
    ::ioctlsocket(s, FIONBIO, &on);
  }
  return static_cast<int>(s);
}

namespace {
// Option numbers of Windows 10 (1703 and later; TCP_MAXRT since Vista),
// which older headers lack. A system that does not know one refuses it.
constexpr int kTcpMaxRetransmitTime = 5;  // TCP_MAXRT, seconds
constexpr int kTcpKeepAliveCount = 16;    // TCP_KEEPCNT
// Keep-alive probes Windows sends when the count cannot be set.
constexpr int kDefaultKeepAliveProbes = 10;

bool SetTcpOption(SOCKET s, int option, DWORD value) {
  return ::setsockopt(s, IPPROTO_TCP, option, reinterpret_cast<const char*>(&value),
                      sizeof value) == 0;
}
}  // namespace

PeerWatch WatchPeer(int fd) {
  const SOCKET s = static_cast<SOCKET>(fd);
  PeerWatch watch;
  tcp_keepalive values{};
  values.onoff = 1;
  values.keepalivetime = kKeepAliveIdleSeconds * 1000u;
  values.keepaliveinterval = kKeepAliveIntervalSeconds * 1000u;
  DWORD returned = 0;
  if (::WSAIoctl(s, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr,
                 nullptr) != 0) {
    return watch;
  }
  const int probes = SetTcpOption(s, kTcpKeepAliveCount, kKeepAliveProbes)
                         ? kKeepAliveProbes
                         : kDefaultKeepAliveProbes;
  watch.silentSeconds = kKeepAliveIdleSeconds + probes * kKeepAliveIntervalSeconds;
  watch.unackedBounded = SetTcpOption(s, kTcpMaxRetransmitTime, kUnansweredSeconds);
  return watch;
}

void CloseSocket(int fd) {
  if (fd >= 0) ::closesocket(static_cast<SOCKET>(fd));
}

bool BindAny(int fd, std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  return ::bind(static_cast<SOCKET>(fd), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) ==
         0;
}

void ReuseAddress(int fd) {
  // SO_REUSEADDR on Windows would let another socket take a port that is
  // being listened on; the exclusive use keeps the port ours.
  BOOL on = TRUE;
  ::setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&on), sizeof on);
}

bool Listen(int fd, int backlog) { return ::listen(static_cast<SOCKET>(fd), backlog) == 0; }

int Accept(int fd, bool& transient) {
  const SOCKET accepted = ::accept(static_cast<SOCKET>(fd), nullptr, nullptr);
  if (accepted != INVALID_SOCKET) {
    transient = false;
    return static_cast<int>(accepted);
  }
  const int err = ::WSAGetLastError();
  transient = err == WSAEWOULDBLOCK || err == WSAEINTR || err == WSAECONNRESET ||
              err == WSAECONNABORTED || err == WSAENETDOWN || err == WSAEHOSTUNREACH ||
              err == WSAENETUNREACH || err == WSAEMFILE || err == WSAENOBUFS;
  return -1;
}

std::uint32_t PeerAddress(int fd) {
  sockaddr_in addr{};
  int len = sizeof addr;
  if (::getpeername(static_cast<SOCKET>(fd), reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      addr.sin_family != AF_INET) {
    return 0;
  }
  return addr.sin_addr.s_addr;
}

std::uint16_t LocalPort(int fd) {
  sockaddr_in addr{};
  int len = sizeof addr;
  if (::getsockname(static_cast<SOCKET>(fd), reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      addr.sin_family != AF_INET) {
    return 0;
  }
  return ntohs(addr.sin_port);
}

}  // namespace kestrava::net_os

namespace kestrava::net_detail {

struct SocketIo::Os {
  WSAEVENT wake = WSA_INVALID_EVENT;
  WSAEVENT socketEvent = WSA_INVALID_EVENT;
  // Socket thread only: events seen by an earlier wait.
  bool inputSeen = false;
  bool closeSeen = false;
  bool connectDone = false;
  int connectError = 0;

  enum class Woke { Socket, Wake, TimedOut, Failed };

  // Sleeps on the socket's event and the wake-up, at most `timeoutMs`
  // (negative: no limit); records what the socket reported.
  Woke Wait(int fd, int timeoutMs = -1) {
    WSAEVENT events[2] = {socketEvent, wake};
    const DWORD limit = timeoutMs < 0 ? WSA_INFINITE : static_cast<DWORD>(timeoutMs);
    const DWORD rc = ::WSAWaitForMultipleEvents(2, events, FALSE, limit, FALSE);
    if (rc == WSA_WAIT_TIMEOUT) return Woke::TimedOut;
    if (rc == WSA_WAIT_EVENT_0 + 1) {
      ::WSAResetEvent(wake);
      return Woke::Wake;
    }
    if (rc != WSA_WAIT_EVENT_0) return Woke::Failed;
    WSANETWORKEVENTS happened{};
    if (::WSAEnumNetworkEvents(static_cast<SOCKET>(fd), socketEvent, &happened) != 0)
      return Woke::Failed;
    if ((happened.lNetworkEvents & (FD_READ | FD_ACCEPT)) != 0) inputSeen = true;
    if ((happened.lNetworkEvents & FD_CLOSE) != 0) closeSeen = true;
    if ((happened.lNetworkEvents & FD_CONNECT) != 0) {
      connectDone = true;
      connectError = happened.iErrorCode[FD_CONNECT_BIT];
    }
    return Woke::Socket;
  }
};

SocketIo::SocketIo() : os_(std::make_unique<Os>()) {
  net_os::StartNetworking();
  os_->wake = ::WSACreateEvent();
  os_->socketEvent = ::WSACreateEvent();
}

SocketIo::~SocketIo() {
  Close();
  if (os_->wake != WSA_INVALID_EVENT) ::WSACloseEvent(os_->wake);
  if (os_->socketEvent != WSA_INVALID_EVENT) ::WSACloseEvent(os_->socketEvent);
}

void SocketIo::Set(int fd) {
  std::lock_guard lock(mutex_);
  fd_ = fd;
  if (fd >= 0) {
    ::WSAEventSelect(static_cast<SOCKET>(fd), os_->socketEvent,
                     FD_READ | FD_WRITE | FD_CLOSE | FD_CONNECT | FD_ACCEPT);
  }
}

void SocketIo::Interrupt() {
  {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::shutdown(static_cast<SOCKET>(fd_), SD_BOTH);
  }
  Wake();
}

void SocketIo::Wake() const {
  if (os_->wake != WSA_INVALID_EVENT) ::WSASetEvent(os_->wake);
}

void SocketIo::Close() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !inUse_; });
  if (fd_ >= 0) ::closesocket(static_cast<SOCKET>(fd_));
  fd_ = -1;
}

bool SocketIo::Connect(int fd, std::uint32_t ip, std::uint16_t port,
                       const std::function<bool()>& stop) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = ip;
  if (::connect(static_cast<SOCKET>(fd), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) ==
      0) {
    return !stop();
  }
  if (::WSAGetLastError() != WSAEWOULDBLOCK) return false;
  while (!stop()) {
    if (os_->connectDone) return os_->connectError == 0 && !stop();
    if (os_->Wait(fd) == Os::Woke::Failed) return false;
  }
  return false;
}

long SocketIo::Send(int fd, const void* data, std::uint32_t len,
                    const std::function<bool()>& stop) {
  for (;;) {
    const int sent =
        ::send(static_cast<SOCKET>(fd), static_cast<const char*>(data), static_cast<int>(len), 0);
    if (sent >= 0) return sent;
    const int err = ::WSAGetLastError();
    if (err == WSAETIMEDOUT || err == WSAENETRESET) return kSendTimedOut;
    if (err != WSAEWOULDBLOCK) return -1;
    // No room: wait for FD_WRITE (recorded after this failed send), a
    // close, or a stop.
    if (os_->Wait(fd) == Os::Woke::Failed) return -1;
    if (stop()) return -1;
  }
}

bool SocketIo::WaitInput(int fd, bool& ready, int timeoutMs) {
  ready = false;
  if (!os_->inputSeen && !os_->closeSeen) {
    const Os::Woke woke = os_->Wait(fd, timeoutMs);
    if (woke == Os::Woke::Failed) return false;
  }
  ready = os_->inputSeen || os_->closeSeen;
  os_->inputSeen = false;
  return true;
}

RecvStatus SocketIo::Receive(int fd, void* buffer, std::uint32_t size, std::uint32_t& got) {
  got = 0;
  const int n =
      ::recv(static_cast<SOCKET>(fd), static_cast<char*>(buffer), static_cast<int>(size), 0);
  if (n > 0) {
    got = static_cast<std::uint32_t>(n);
    // More may be waiting after the peer's close, which is reported once.
    return RecvStatus::Data;
  }
  if (n == 0) return RecvStatus::Closed;
  const int err = ::WSAGetLastError();
  if (err == WSAEWOULDBLOCK) return RecvStatus::NoData;
  // Keep-alive probes that went unanswered end the connection with
  // WSAENETRESET; data never acknowledged, with WSAETIMEDOUT.
  if (err == WSAETIMEDOUT || err == WSAENETRESET) return RecvStatus::TimedOut;
  if (err == WSAECONNRESET || err == WSAECONNABORTED || err == WSAESHUTDOWN) {
    return RecvStatus::Reset;
  }
  return RecvStatus::Failed;
}

int SocketIo::SecondsUnanswered(int /*fd*/) {
  // Winsock does not tell when the peer last answered.
  return -1;
}

}  // namespace kestrava::net_detail
