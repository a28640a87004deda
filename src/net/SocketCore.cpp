// TCustomSocket: Connect/Attach/Disconnect/SendData on the owner's side, and
// the socket thread: resolve, connect, then sleep on the socket and its
// wake-up until the socket is readable or SendData wakes it, deliver received blocks and write the
// send queue, handing every notification to the main thread.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>

#include "toolkit/ICQLang.h"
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
  // What the operating system watches on this connection (set with the
  // descriptor, before the thread starts).
  net_os::PeerWatch watch;
  // When input is due (steady-clock milliseconds); 0: no limit. Set on the
  // main thread, read by the socket thread.
  std::atomic<std::int64_t> inputDeadline{0};

  static std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // Milliseconds left before the deadline (at least 0), or -1 for none.
  int InputWaitLimit() const {
    const std::int64_t deadline = inputDeadline.load();
    if (deadline == 0) return -1;
    const std::int64_t left = deadline - NowMs();
    return left <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(left, 1 << 30));
  }
  bool DeadlinePassed() const { return InputWaitLimit() == 0; }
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

  // Connects without blocking a stop request.
  bool TcpConnect(std::uint32_t ip) {
    const int fd = io.sock.BeginUse(StopCheck());
    if (fd < 0) return false;
    const bool ok = io.sock.Connect(fd, ip, io.port, StopCheck());
    io.sock.EndUse();
    return ok && !s.Terminated();
  }

  // Writes the queue, chunk by chunk, one send call each; raises
  // HandleDataSent once per empty queue. False when the thread must end.
  bool Flush() {
    for (;;) {
      auto held = s.SendQueue.Hold();
      const std::uint32_t count = s.SendQueue.GetData(io.sendArea.data());
      bool notifyEmpty = false;
      if (count == 0) {
        notifyEmpty = !s.SentNotified;
        s.SentNotified = true;
      }
      held.unlock();
      if (count == 0) {
        if (notifyEmpty) Notify([this] { s.HandleDataSent(); });
        return !s.Terminated();
      }
      const int fd = io.sock.BeginUse(StopCheck());
      if (fd < 0) return false;
      const long sent = io.sock.Send(fd, io.sendArea.data(), count, StopCheck());
      const int unanswered =
          sent == net_detail::kSendTimedOut ? net_detail::SocketIo::SecondsUnanswered(fd) : 0;
      io.sock.EndUse();
      if (sent == net_detail::kSendTimedOut && !s.Terminated()) {
        ReportSilence(unanswered);
        return false;
      }
      if (sent < 0) {
        Notify([this] {
          s.RecordFailure(ERRCODE_SEND);
          s.HandleError();
        });
        return false;
      }
      held.lock();
      if (s.SendQueue.Consume(static_cast<std::uint16_t>(sent))) s.SendQueue.DropFirst();
    }
  }

  // The system gave the connection up: the peer stopped answering, for
  // `unanswered` seconds as the system counts them (below 0 when it does
  // not tell: then for as long as it was told to wait).
  void ReportSilence(int unanswered) {
    const int seconds = std::max(1, unanswered >= 0 ? unanswered : io.watch.silentSeconds);
    Notify([this, seconds] {
      s.RecordFailure(ERRCODE_TIMEOUT);
      s.SilentSeconds = seconds;
      s.HandleError();
    });
  }

  // Sleeps until the socket is readable or the thread is woken. True when
  // the socket has something (data, close or error) to read.
  bool WaitForInput(bool& ended) {
    const int fd = io.sock.BeginUse(StopCheck());
    if (fd < 0) {
      ended = true;
      return false;
    }
    bool readable = false;
    const bool waited = io.sock.WaitInput(fd, readable, io.InputWaitLimit());
    io.sock.EndUse();
    if (!waited) {
      ended = true;
      return false;
    }
    return readable;
  }

  // Receives one block and delivers it. False when the thread must end.
  bool ReceiveBlock() {
    const int fd = io.sock.BeginUse(StopCheck());
    if (fd < 0) return false;
    std::uint32_t got = 0;
    const net_detail::RecvStatus status = io.sock.Receive(
        fd, io.recvArea.data(), static_cast<std::uint32_t>(io.recvArea.size()), got);
    const int unanswered = status == net_detail::RecvStatus::TimedOut
                               ? net_detail::SocketIo::SecondsUnanswered(fd)
                               : 0;
    io.sock.EndUse();
    if (status == net_detail::RecvStatus::Data) {
      Notify([this, got] {
        s.RecvData = io.recvArea.data();
        s.RecvLen = got;
        s.HandleReceive();
      });
      return !s.Terminated();
    }
    if (status == net_detail::RecvStatus::NoData) return !s.Terminated();
    if (s.Terminated()) return false;
    if (status == net_detail::RecvStatus::TimedOut) {
      ReportSilence(unanswered);
      return false;
    }
    if (status == net_detail::RecvStatus::Closed || status == net_detail::RecvStatus::Reset) {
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
      if (readable) {
        if (!ReceiveBlock()) return;
      } else if (io.DeadlinePassed()) {
        // No input in time: the owner decides, on the main thread, unless
        // the deadline was lifted meanwhile.
        Notify([this] {
          if (!io.DeadlinePassed()) return;
          io.inputDeadline.store(0);
          s.HandleInputDeadline();
        });
      }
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
  const int fd = net_os::NewStreamSocket(false);
  if (fd < 0) {
    RecordFailure(ERRCODE_CREATE_SOCKET);
    HandleError();  // may release the object: nothing follows
    return;
  }
  Handle = fd;
  SilentSeconds = 0;
  io_->watch = net_os::WatchPeer(fd);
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
  SilentSeconds = 0;
  io_->watch = net_os::WatchPeer(handle);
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
  {
    const auto held = SendQueue.Hold();
    SentNotified = false;
    SendQueue.AddData(Buffer, Len);
  }
  io_->sock.Wake();
}

void TCustomSocket::SendStr(const std::string& Text) {
  SendData(Text.data(), static_cast<std::uint32_t>(Text.size()));
}

void TCustomSocket::SetInputDeadline(std::uint32_t ms) {
  // 0 stands for "no deadline", so a deadline never takes that value.
  io_->inputDeadline.store(std::max<std::int64_t>(1, Io::NowMs() + static_cast<std::int64_t>(ms)));
  io_->sock.Wake();
}

void TCustomSocket::ClearInputDeadline() {
  io_->inputDeadline.store(0);
  io_->sock.Wake();
}

void TCustomSocket::HandleInputDeadline() {}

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
