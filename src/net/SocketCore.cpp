// TCustomSocket: Connect/Attach/Disconnect/SendData on the owner's side, and
// the socket thread: resolve, connect, then sleep in poll() until the socket
// is readable or SendData wakes it, deliver received blocks and write the
// send queue, handing every notification to the main thread.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>

#include "icq/toolkit/ICQLang.h"
#include "net/ICQSock.h"
#include "net/SocketIo.h"

namespace kestrava {

struct TCustomSocket::Io {
  net_detail::SocketIo sock;
  // The thread's own areas: one received block, one chunk being sent.
  std::array<std::uint8_t, TNetBuffer::MaxChunk> recvArea{};
  std::array<std::uint8_t, TNetBuffer::MaxChunk> sendArea{};
  // What the thread connects to, copied when Connect starts it.
  std::string host;
  std::uint16_t port = 0;
  bool outgoing = false;
};

// The thread body, kept out of the header.
struct SocketThreadBody {
  TCustomSocket& s;
  TCustomSocket::Io& io;

  // Runs `fn` on the main thread unless the socket has been told to stop
  // (checked there, where Disconnect runs, so nothing follows a Disconnect).
  bool Notify(const std::function<void()>& fn) {
    if (s.Terminated()) return false;
    return s.Synchronize([this, &fn] {
      if (!s.Terminated()) fn();
    });
  }
  auto StopCheck() {
    return [this] { return s.Terminated(); };
  }

  bool ConnectOutgoing() {
    const std::uint32_t ip = ResolveHost(io.host);
    s.HostIP.store(ip);
    if (s.Terminated()) return false;
    if (ip == INADDR_ALL_ONES) {
      Notify([this] {
        s.RecordFailure(ERRCODE_RESOLVE);
        s.HandleError();
      });
      return false;
    }
    if (!TcpConnect(ip)) {
      if (!s.Terminated()) {
        Notify([this] {
          s.RecordFailure(ERRCODE_CONNECT);
          s.HandleConnectError();
        });
      }
      return false;
    }
    return true;
  }

  // Non-blocking connect, waiting in poll so a stop request ends it at once;
  // the socket is blocking again afterwards.
  bool TcpConnect(std::uint32_t ip) {
    const int fd = io.sock.BeginUse(StopCheck());
    if (fd < 0) return false;
    bool ok = false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(io.port);
    addr.sin_addr.s_addr = ip;
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (rc == 0) {
      ok = true;
    } else if (errno == EINPROGRESS || errno == EINTR) {
      std::array<pollfd, 2> fds{pollfd{fd, POLLOUT, 0}, pollfd{io.sock.WakeFd(), POLLIN, 0}};
      while (!s.Terminated()) {
        rc = ::poll(fds.data(), fds.size(), -1);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) break;
        if (fds[1].revents != 0) io.sock.DrainWake();
        if (fds[0].revents != 0) {
          int err = 0;
          socklen_t len = sizeof err;
          ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
          break;
        }
      }
    }
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    io.sock.EndUse();
    return ok && !s.Terminated();
  }

  // Writes the queue, chunk by chunk, one send call each; raises
  // HandleDataSent once per empty queue. False when the thread must end.
  bool Flush() {
    for (;;) {
      s.SendQueue.Lock();
      const std::uint32_t count = s.SendQueue.GetData(io.sendArea.data());
      bool notifyEmpty = false;
      if (count == 0) {
        notifyEmpty = !s.SentNotified;
        s.SentNotified = true;
      }
      s.SendQueue.Unlock();
      if (count == 0) {
        if (notifyEmpty) Notify([this] { s.HandleDataSent(); });
        return !s.Terminated();
      }
      const int fd = io.sock.BeginUse(StopCheck());
      if (fd < 0) return false;
      ssize_t sent = 0;
      do {
        sent = ::send(fd, io.sendArea.data(), count, MSG_NOSIGNAL);
      } while (sent < 0 && errno == EINTR);
      io.sock.EndUse();
      if (sent < 0) {
        Notify([this] {
          s.RecordFailure(ERRCODE_SEND);
          s.HandleError();
        });
        return false;
      }
      s.SendQueue.Lock();
      if (s.SendQueue.Consume(static_cast<std::uint16_t>(sent))) s.SendQueue.DropFirst();
      s.SendQueue.Unlock();
    }
  }

  // Sleeps until the socket is readable or the thread is woken. True when
  // the socket has something (data, close or error) to read.
  bool WaitForInput(bool& ended) {
    const int fd = io.sock.BeginUse(StopCheck());
    if (fd < 0) {
      ended = true;
      return false;
    }
    std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{io.sock.WakeFd(), POLLIN, 0}};
    int rc = 0;
    do {
      rc = ::poll(fds.data(), fds.size(), -1);
    } while (rc < 0 && errno == EINTR);
    io.sock.EndUse();
    if (rc < 0) {
      ended = true;
      return false;
    }
    if (fds[1].revents != 0) io.sock.DrainWake();
    return fds[0].revents != 0;
  }

  // Receives one block and delivers it. False when the thread must end.
  bool ReceiveBlock() {
    const int fd = io.sock.BeginUse(StopCheck());
    if (fd < 0) return false;
    ssize_t got = 0;
    do {
      got = ::recv(fd, io.recvArea.data(), io.recvArea.size(), MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    const int err = errno;
    io.sock.EndUse();
    if (got > 0) {
      const auto count = static_cast<std::uint32_t>(got);
      Notify([this, count] {
        s.RecvData = io.recvArea.data();
        s.RecvLen = count;
        s.HandleReceive();
      });
      return !s.Terminated();
    }
    if (got < 0 && (err == EAGAIN || err == EWOULDBLOCK)) return !s.Terminated();
    if (s.Terminated()) return false;
    if (got == 0 || err == ECONNRESET || err == ECONNABORTED || err == EPIPE) {
      Notify([this] { s.HandleDisconnect(); });
    } else {
      Notify([this] {
        s.RecordFailure(ERRCODE_RECEIVE);
        s.HandleError();
      });
    }
    return false;
  }

  void Run() {
    if (io.outgoing && !ConnectOutgoing()) return;
    s.Connected.store(true);
    if (!Notify([this] { s.HandleConnect(); })) return;
    while (!s.Terminated()) {
      if (!Flush()) return;
      bool ended = false;
      const bool readable = WaitForInput(ended);
      if (ended) return;
      if (readable && !ReceiveBlock()) return;
    }
  }
};

TCustomSocket::TCustomSocket() : io_(std::make_unique<Io>()) {}

TCustomSocket::~TCustomSocket() {
  StopThread();
  io_->sock.Close();
}

void TCustomSocket::Connect() {
  if (Active || Started()) return;
  Active = true;
  Outgoing = true;
  Connected.store(false);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    RecordFailure(ERRCODE_CREATE_SOCKET);
    HandleError();  // may release the object: nothing follows
    return;
  }
  Handle = fd;
  io_->sock.Set(fd);
  io_->host = Host;
  io_->port = Port;
  io_->outgoing = true;
  Start();
}

void TCustomSocket::Attach(int handle) {
  if (Active || Started()) return;
  Active = true;
  Outgoing = false;
  Connected.store(false);
  Handle = handle;
  io_->sock.Set(handle);
  io_->outgoing = false;
  Start();
}

void TCustomSocket::Disconnect() {
  Terminate();
  if (Handle != INVALID_SOCKET_HANDLE) {
    io_->sock.Interrupt();
    io_->sock.Close();
    Handle = INVALID_SOCKET_HANDLE;
  } else {
    io_->sock.Wake();
  }
  Active = false;
}

void TCustomSocket::SendData(const void* Buffer, std::uint32_t Len) {
  if (Len == 0) return;
  SendQueue.Lock();
  SentNotified = false;
  SendQueue.AddData(Buffer, Len);
  SendQueue.Unlock();
  io_->sock.Wake();
}

void TCustomSocket::SendStr(const std::string& Text) {
  SendData(Text.data(), static_cast<std::uint32_t>(Text.size()));
}

void TCustomSocket::RecordFailure(int code) { ErrorMsg = ErrorText(ErrorLanguage, code); }

void TCustomSocket::HandleError() { Disconnect(); }
void TCustomSocket::HandleConnect() {}
void TCustomSocket::HandleConnectError() { Disconnect(); }
void TCustomSocket::HandleDisconnect() { Disconnect(); }
void TCustomSocket::HandleReceive() {}
void TCustomSocket::HandleDataSent() {}

void TCustomSocket::RunThread() {
  SocketThreadBody body{*this, *io_};
  body.Run();
}

void TCustomSocket::WakeThread() { io_->sock.Interrupt(); }

void TCustomSocket::AfterRun() { io_->sock.Close(); }

}  // namespace kestrava
