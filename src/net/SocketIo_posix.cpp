// The socket calls on Linux: POSIX sockets, an eventfd as the wake-up, and
// poll() on both.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>

#include "net/SocketIo.h"

namespace kestrava::net_detail {

struct SocketIo::Os {
  // eventfd can fail and leave -1 here; Wake and the destructor check for a negative value before
  // using it.
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

  // Resets the wake-up counter after a wake.
  void DrainWake() const {
    // Without EFD_SEMAPHORE one read returns the whole counter and resets it to zero. The
    // descriptor is non-blocking, so reading a counter that is already zero fails with EAGAIN
    // instead of hanging.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(wake, &count, sizeof count);
  }
};

SocketIo::SocketIo() : os_(std::make_unique<Os>()) {}

// The socket is closed first (Close may wait for a user to finish), and only then the wake-up
// descriptor that such a user may still be polling.
SocketIo::~SocketIo() {
  Close();
  if (os_->wake >= 0) ::close(os_->wake);
}

// Taken under the mutex so Interrupt and Close see either the old or the new descriptor, never a
// torn one.
void SocketIo::Set(int fd) {
  std::lock_guard lock(mutex_);
  fd_ = fd;
}

void SocketIo::Interrupt() {
  {
    std::lock_guard lock(mutex_);
    // shutdown rather than close: the descriptor number stays valid for a thread still blocked on
    // it, while its pending calls end. Wake then also ends any poll that includes the eventfd.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  }
  Wake();
}

void SocketIo::Wake() const {
  if (os_->wake < 0) return;
  const std::uint64_t one = 1;
  // Adds 1 to the eventfd counter, which makes it readable until drained. The descriptor is
  // non-blocking, so a full counter makes the write fail instead of block; the result is ignored.
  [[maybe_unused]] const ssize_t n = ::write(os_->wake, &one, sizeof one);
}

void SocketIo::Close() {
  std::unique_lock lock(mutex_);
  // Waits until inUse_ is false, so the number is not closed and reused while another thread is
  // still inside a call on it.
  idle_.wait(lock, [this] { return !inUse_; });
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool SocketIo::Connect(int fd, std::uint32_t ip, std::uint16_t port,
                       const std::function<bool()>& stop) {
  // Non-blocking connect, waiting in poll so a stop request ends it at
  // once; the socket is blocking again afterwards.
  bool ok = false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = ip;
  const int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  if (rc == 0) {
    ok = true;
  } else if (errno == EINPROGRESS || errno == EINTR) {
    // An interrupted connect continues asynchronously, so EINTR is waited out like EINPROGRESS.
    std::array<pollfd, 2> fds{pollfd{fd, POLLOUT, 0}, pollfd{os_->wake, POLLIN, 0}};
    while (!stop()) {
      rc = ::poll(fds.data(), fds.size(), -1);
      if (rc < 0 && errno == EINTR) continue;
      if (rc < 0) break;
      // Draining keeps a handled wake from making every later poll return at once and spin the
      // loop.
      if (fds[1].revents != 0) os_->DrainWake();
      if (fds[0].revents != 0) {
        int err = 0;
        socklen_t len = sizeof err;
        // Writability alone does not mean success; SO_ERROR holds the connect result, and zero
        // means connected.
        ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        break;
      }
    }
  }
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // A stop that arrives after the connection completed still counts as failure.
  return ok && !stop();
}

long SocketIo::Send(int fd, const void* data, std::uint32_t len,
                    const std::function<bool()>& /*stop*/) {
  // The socket is blocking: the call waits for room, and Interrupt's
  // shutdown ends that wait.
  ssize_t sent = 0;
  do {
    sent = ::send(fd, data, len, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  // Every other error comes back as the negative result of send.
  if (sent < 0 && errno == ETIMEDOUT) return kSendTimedOut;
  return static_cast<long>(sent);
}

bool SocketIo::WaitInput(int fd, bool& ready, int timeoutMs) {
  ready = false;
  std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{os_->wake, POLLIN, 0}};
  int rc = 0;
  do {
    // A negative timeout waits without limit. On a wake or a timeout the call still returns true,
    // with ready false.
    rc = ::poll(fds.data(), fds.size(), timeoutMs < 0 ? -1 : timeoutMs);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return false;
  if (fds[1].revents != 0) os_->DrainWake();
  ready = fds[0].revents != 0;
  return true;
}

RecvStatus SocketIo::Receive(int fd, void* buffer, std::uint32_t size, std::uint32_t& got) {
  got = 0;
  ssize_t n = 0;
  do {
    // MSG_DONTWAIT makes this one call non-blocking although the socket itself is blocking.
    n = ::recv(fd, buffer, size, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    got = static_cast<std::uint32_t>(n);
    return RecvStatus::Data;
  }
  if (n == 0) return RecvStatus::Closed;
  const int err = errno;
  // NoData means nothing is buffered yet, not an error.
  if (err == EAGAIN || err == EWOULDBLOCK) return RecvStatus::NoData;
  if (err == ECONNRESET || err == ECONNABORTED || err == EPIPE) return RecvStatus::Reset;
  if (err == ETIMEDOUT) return RecvStatus::TimedOut;
  return RecvStatus::Failed;
}

int SocketIo::SecondsUnanswered(int fd) {
  tcp_info info{};
  socklen_t len = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return -1;
  // The later of the last data and the last acknowledgement received.
  const std::uint32_t ms = std::min(info.tcpi_last_data_recv, info.tcpi_last_ack_recv);
  // Truncates: for example, 2999 ms gives 2.
  return static_cast<int>(ms / 1000u);
}

}  // namespace kestrava::net_detail

namespace kestrava::net_os {

void StartNetworking() {}

bool WaitReadable(int fd, std::uint32_t microseconds) {
  if (fd < 0) return false;
  pollfd pfd{fd, POLLIN, 0};
  timespec limit{};
  limit.tv_sec = static_cast<time_t>(microseconds / 1000000u);
  // For example, 2500000 microseconds gives 2 s and 500000000 ns.
  limit.tv_nsec = static_cast<long>(microseconds % 1000000u) * 1000L;
  int rc = 0;
  do {
    rc = ppoll(&pfd, 1, &limit, nullptr);
  } while (rc < 0 && errno == EINTR);
  // Timeout, error and a negative fd all give false.
  return rc > 0;
}

int NewStreamSocket(bool listener) {
  // A non-blocking listener makes accept fail with EAGAIN, instead of blocking, when a connection
  // vanishes between poll and accept. Linux does not pass O_NONBLOCK on to accepted sockets.
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (listener ? SOCK_NONBLOCK : 0), 0);
}

PeerWatch WatchPeer(int fd) {
  // With TCP_USER_TIMEOUT set, Linux gives a connection up once nothing has
  // been heard for that long, whether keep-alive probes or data went
  // unanswered; the probe count then no longer matters.
  const int on = 1;
  const int idle = kKeepAliveIdleSeconds;
  const int interval = kKeepAliveIntervalSeconds;
  const int probes = kKeepAliveProbes;
  const unsigned int unansweredMs = kUnansweredSeconds * 1000u;
  PeerWatch watch;
  // Evaluation stops at the first failing option; silentSeconds is set only when all four succeed.
  const bool probing =
      setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 &&
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0 &&
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0;
  // Attempted whether or not keep-alive succeeded, and reported separately.
  watch.unackedBounded =
      setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unansweredMs, sizeof unansweredMs) == 0;
  if (probing) watch.silentSeconds = kUnansweredSeconds;
  return watch;
}

void CloseSocket(int fd) {
  // Negative values are ignored, so a failed accept result can be passed straight in.
  if (fd >= 0) ::close(fd);
}

bool BindAny(int fd, std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // Binds every local IPv4 address; port 0 lets the kernel choose, and LocalPort reads the choice
  // back.
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

void ReuseAddress(int fd) {
  // On Linux this never lets two sockets listen on one port.
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

bool Listen(int fd, int backlog) { return ::listen(fd, backlog) == 0; }

int Accept(int fd, bool& transient) {
  const int accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (accepted >= 0) {
    transient = false;
    return accepted;
  }
  // Errors of accept that concern one vanished connection, not the server.
  const int err = errno;
  // transient tells the caller to keep accepting; any other error is reported as a failure of the
  // listener.
  transient = err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ECONNABORTED ||
              err == EPROTO || err == ENETDOWN || err == ENOPROTOOPT || err == EHOSTDOWN ||
              err == ENONET || err == EHOSTUNREACH || err == EOPNOTSUPP || err == ENETUNREACH;
  return -1;
}

std::uint32_t PeerAddress(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      addr.sin_family != AF_INET) {
    // Zero stands for both failure and a peer that is not IPv4.
    return 0;
  }
  return addr.sin_addr.s_addr;
}

std::uint16_t LocalPort(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      addr.sin_family != AF_INET) {
    return 0;
  }
  // Converted to host order, unlike PeerAddress, which stays in network order.
  return ntohs(addr.sin_port);
}

}  // namespace kestrava::net_os
