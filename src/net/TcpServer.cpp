// The listening side: the process-wide port range, FindFreePort, and
// TTCPServer, whose thread sleeps in poll() on the listening socket and a
// wake-up descriptor and hands each accepted connection to the main thread.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "icq/toolkit/ICQLang.h"
#include "net/ICQSock.h"
#include "net/SocketIo.h"

namespace kestrava {

namespace {

std::atomic<std::uint16_t> gPortRangeFirst{0};
std::atomic<std::uint16_t> gPortRangeLast{0};

bool BindAny(int fd, std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

// Errors of accept that concern one vanished connection, not the server.
bool TransientAcceptError(int err) {
  return err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ECONNABORTED ||
         err == EPROTO || err == ENETDOWN || err == ENOPROTOOPT || err == EHOSTDOWN ||
         err == ENONET || err == EHOSTUNREACH || err == EOPNOTSUPP || err == ENETUNREACH;
}

}  // namespace

std::uint16_t PortRangeFirst() { return gPortRangeFirst.load(); }
std::uint16_t PortRangeLast() { return gPortRangeLast.load(); }
void SetPortRangeFirst(std::uint16_t port) { gPortRangeFirst.store(port); }
void SetPortRangeLast(std::uint16_t port) { gPortRangeLast.store(port); }

std::uint16_t FindFreePort() {
  const std::uint16_t first = PortRangeFirst();
  const std::uint16_t last = PortRangeLast();
  if (last < first) return 0;
  for (std::uint32_t port = first; port <= last; ++port) {
    // A new probe for every try: a socket that failed to bind is not
    // reliably reusable.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return 0;
    const bool bound = BindAny(probe, static_cast<std::uint16_t>(port));
    ::close(probe);
    if (bound) return static_cast<std::uint16_t>(port);
  }
  return 0;
}

// --- TTCPServer ----------------------------------------------------------------

struct TTCPServer::Io {
  net_detail::SocketIo sock;
};

TTCPServer::TTCPServer() : io_(std::make_unique<Io>()) {}

TTCPServer::~TTCPServer() {
  Stop();
  StopThread();
}

TServerSocket::~TServerSocket() { StopThread(); }

bool TTCPServer::Start() {
  if (Started() || Handle != INVALID_SOCKET_HANDLE) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd >= 0) {
    // Lets the port be listened on again while old connections linger in
    // TIME_WAIT; on Linux it never lets two sockets listen on one port.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    Handle = fd;
    io_->sock.Set(fd);
  }
  if (fd < 0 || !BindAny(fd, Port)) {
    ErrorMsg = ErrorText(ErrorLanguage, ERRCODE_BIND);
    HandleError();
    return false;
  }
  if (::listen(fd, 5) != 0) {
    ErrorMsg = ErrorText(ErrorLanguage, ERRCODE_LISTEN);
    HandleError();
    return false;
  }
  TThread::Start();
  return true;
}

void TTCPServer::Stop() {
  Terminate();
  io_->sock.Interrupt();
  io_->sock.Close();  // the thread has left poll/accept: the port is free now
  Handle = INVALID_SOCKET_HANDLE;
}

void TTCPServer::HandleError() {
  Stop();
  if (!OnError) return;
  const TOnError event = OnError;
  const std::string text = ErrorMsg;
  event(this, ERR_SOCKET, text);
}

void TTCPServer::WakeThread() { io_->sock.Interrupt(); }

void TTCPServer::AfterRun() { io_->sock.Close(); }

void TTCPServer::RunThread() {
  bool failed = false;
  while (!Terminated()) {
    const int fd = io_->sock.BeginUse([this] { return Terminated(); });
    if (fd < 0) break;
    std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{io_->sock.WakeFd(), POLLIN, 0}};
    int rc = ::poll(fds.data(), fds.size(), -1);
    int accepted = -1;
    int err = 0;
    if (rc > 0 && fds[0].revents != 0) {
      accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      err = errno;
    } else if (rc < 0) {
      err = errno;
    }
    io_->sock.EndUse();
    if (rc > 0 && fds[1].revents != 0) io_->sock.DrainWake();
    if (Terminated()) {
      if (accepted >= 0) ::close(accepted);
      break;
    }
    if (rc < 0) {
      if (err == EINTR) continue;
      failed = true;
      break;
    }
    if (rc == 0 || fds[0].revents == 0) continue;
    if (accepted < 0) {
      if (TransientAcceptError(err)) continue;
      failed = true;
      break;
    }
    bool taken = false;
    Synchronize([this, accepted, &taken] {
      if (Terminated()) return;
      Accepted = accepted;
      if (!OnClientConnect) return;
      taken = true;
      const TOnClientConnect event = OnClientConnect;
      event(this, accepted);
    });
    // Nobody took it (no handler, or the server is being stopped).
    if (!taken) ::close(accepted);
  }
  if (failed && !Terminated()) {
    Synchronize([this] {
      if (Terminated()) return;
      ErrorMsg = ErrorText(ErrorLanguage, ERRCODE_ACCEPT);
      HandleError();
    });
  }
}

}  // namespace kestrava
