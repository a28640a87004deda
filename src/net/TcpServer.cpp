// The listening side: FindFreePort over a port range, and
// TTCPServer, which binds its listening socket on a port or on the first
// port of a range it can have, and whose thread sleeps on the listening
// socket and a wake-up and hands each accepted connection to the main thread.
#include "toolkit/ICQLang.h"
#include "net/ICQSock.h"
#include "net/SocketIo.h"

namespace kestrava {

std::uint16_t FindFreePort(TPortRange range) {
  const std::uint16_t first = range.First;
  const std::uint16_t last = range.Last;
  if (last < first) return 0;
  for (std::uint32_t port = first; port <= last; ++port) {
    // A new probe for every try: a socket that failed to bind is not
    // reliably reusable.
    const int probe = net_os::NewStreamSocket(false);
    if (probe < 0) return 0;
    const bool bound = net_os::BindAny(probe, static_cast<std::uint16_t>(port));
    net_os::CloseSocket(probe);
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
  const int fd = net_os::NewStreamSocket(true);
  if (fd >= 0) {
    // Lets the port be listened on again while old connections linger in
    // TIME_WAIT.
    net_os::ReuseAddress(fd);
    Handle = fd;
    io_->sock.Set(fd);
  }
  if (fd < 0 || !net_os::BindAny(fd, Port)) {
    ErrorMsg = ErrorText(ErrorLanguage, ERRCODE_BIND);
    HandleError();
    return false;
  }
  if (!net_os::Listen(fd, 5)) {
    ErrorMsg = ErrorText(ErrorLanguage, ERRCODE_LISTEN);
    HandleError();
    return false;
  }
  TThread::Start();
  return true;
}

bool TTCPServer::StartInRange(TPortRange range) {
  if (Started() || Handle != INVALID_SOCKET_HANDLE) return false;
  // The port is ours only once the socket listens on it: another listener
  // (a second client on this machine, any other program) may take a port
  // at any moment, so each port is tried with the real socket, never with a
  // probe that is let go. A socket that failed to bind or listen is not
  // reused.
  for (std::uint32_t port = range.First; port <= range.Last; ++port) {
    const int fd = net_os::NewStreamSocket(true);
    if (fd < 0) break;
    net_os::ReuseAddress(fd);
    if (net_os::BindAny(fd, static_cast<std::uint16_t>(port)) && net_os::Listen(fd, 5)) {
      const std::uint16_t listening = net_os::LocalPort(fd);
      if (listening != 0) {
        Port = listening;
        Handle = fd;
        io_->sock.Set(fd);
        TThread::Start();
        return true;
      }
    }
    net_os::CloseSocket(fd);
  }
  Port = 0;
  ErrorMsg = ErrorText(ErrorLanguage, ERRCODE_BIND);
  HandleError();
  return false;
}

void TTCPServer::Stop() {
  Terminate();
  io_->sock.Interrupt();
  io_->sock.Close();  // the thread has left its wait and accept: the port is free now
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
    bool ready = false;
    const bool waited = io_->sock.WaitInput(fd, ready);
    int accepted = -1;
    bool transient = false;
    if (waited && ready) accepted = net_os::Accept(fd, transient);
    io_->sock.EndUse();
    if (Terminated()) {
      net_os::CloseSocket(accepted);
      break;
    }
    if (!waited) {
      failed = true;
      break;
    }
    if (!ready) continue;
    if (accepted < 0) {
      if (transient) continue;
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
    if (!taken) net_os::CloseSocket(accepted);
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
