// The scripted loopback peer of the transport tests.
#include "net/scripted_peer.h"

#include <algorithm>
#include <chrono>

#include "sim/TestSocket.h"

namespace kestrava::testing {

namespace {

// True only when poll reports the descriptor readable in time. A time-out and a poll error both
// give false.
bool WaitIn(int fd, int timeoutMs) {
  pollfd p = TestPollIn(fd);
  return TestPoll(&p, 1, timeoutMs) > 0;
}

}  // namespace

PeerConn::~PeerConn() { Close(); }

std::string PeerConn::Read(std::size_t n, int timeoutMs) {
  std::string out;
  // One deadline covers the whole read rather than each recv, so a slow trickle still ends after
  // timeoutMs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out.size() < n && fd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Partial data is dropped: a time-out or close returns an empty string, never a short one.
    if (left.count() <= 0 || !WaitIn(fd_, static_cast<int>(left.count()))) return {};
    char buf[4096];
    // Asks for no more than is still missing, so bytes past n stay in the socket for the next
    // read.
    const long got = TestRecv(fd_, buf, std::min(sizeof buf, n - out.size()));
    if (got <= 0) return {};
    out.append(buf, static_cast<std::size_t>(got));
  }
  return out;
}

std::string PeerConn::ReadSome(int timeoutMs) {
  if (fd_ < 0 || !WaitIn(fd_, timeoutMs)) return {};
  char buf[65536];
  const long got = TestRecv(fd_, buf, sizeof buf);
  if (got <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(got));
}

std::string PeerConn::ReadHeader(int timeoutMs) {
  std::string out;
  // Reads one byte at a time so nothing past the blank line is taken and a body stays for Read.
  // Each byte gets a fresh timeoutMs.
  while (out.size() < 4 || out.compare(out.size() - 4, 4, "\r\n\r\n") != 0) {
    std::string one = Read(1, timeoutMs);
    if (one.empty()) return {};
    out += one;
  }
  return out;
}

std::string PeerConn::ReadUntilClose(int timeoutMs) {
  std::string out;
  // Each wait gets the full timeoutMs again, so this ends after that much silence, on close, or on
  // error.
  while (fd_ >= 0 && WaitIn(fd_, timeoutMs)) {
    char buf[65536];
    const long got = TestRecv(fd_, buf, sizeof buf);
    if (got <= 0) break;
    out.append(buf, static_cast<std::size_t>(got));
  }
  return out;
}

bool PeerConn::Write(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // A send may take only part of the buffer; the loop sends the rest.
    const long n = TestSend(fd_, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool PeerConn::WriteSlowly(const std::string& bytes) {
  for (char c : bytes) {
    if (TestSend(fd_, &c, 1) != 1) return false;
    // The 3 ms pause between single bytes makes them likely to arrive separately.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  return true;
}

void PeerConn::Close() {
  TestCloseSocket(fd_);
  // Marks the connection closed: Read, ReadSome and ReadUntilClose check fd_ >= 0 and stop at
  // once.
  fd_ = -1;
}

void PeerConn::Reset() {
  if (fd_ < 0) return;
  // Linger on with a zero time makes the close send a reset instead of an orderly close.
  linger lin{};
  lin.l_onoff = 1;
  lin.l_linger = 0;
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&lin), sizeof lin);
  Close();
}

ScriptedPeer::ScriptedPeer(Script script, bool serial)
    : script_(std::move(script)), serial_(serial) {
  listenFd_ = TestSocket();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // The zeroed port lets the system choose one, which getsockname then reads back.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listenFd_, 16);
  TestSockLen len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The wake pair lets the destructor interrupt Serve's blocking poll.
  TestWakePair(wakeFds_);
  // Started last, once port_, listenFd_ and the wake pair are set, because Serve uses them.
  thread_ = std::thread([this] { Serve(); });
}

ScriptedPeer::~ScriptedPeer() {
  // Set before the wake so Serve leaves its loop. Workers are joined only after the accept thread
  // has ended, so no worker can be added while they are joined.
  stop_ = true;
  TestWake(wakeFds_);
  thread_.join();
  for (auto& w : workers_) w.join();
  TestCloseSocket(listenFd_);
  TestCloseWakePair(wakeFds_);
}

void ScriptedPeer::Serve() {
  while (!stop_) {
    pollfd fds[2] = {TestPollIn(listenFd_), TestPollIn(wakeFds_[0])};
    // A -1 timeout blocks until a connection or the wake. Any wake readiness ends serving, even if
    // a connection is waiting.
    if (TestPoll(fds, 2, -1) <= 0 || fds[1].revents != 0) break;
    const int fd = TestAccept(listenFd_);
    if (fd < 0) continue;
    auto run = [this, fd] {
      {
        // The inner scope destroys PeerConn, which closes the connection before done_ counts the
        // script as returned.
        PeerConn conn(fd);
        script_(conn);
      }
      ++done_;
      // Notifying under the mutex keeps WaitDone from missing a count that lands between its check
      // and its wait.
      std::lock_guard lock(mutex_);
      doneCv_.notify_all();
    };
    if (serial_) {
      // Runs the script on the accept thread, so the next connection is not accepted until this
      // script returns.
      run();
    } else {
      workers_.emplace_back(run);
    }
  }
}

bool ScriptedPeer::WaitDone(int count, int timeoutMs) {
  std::unique_lock lock(mutex_);
  return doneCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&] { return done_.load() >= count; });
}

void EchoScript(PeerConn& conn) {
  for (;;) {
    // An empty chunk means a close, an error or 20 s of silence, and each of these ends the echo.
    std::string chunk = conn.ReadSome(20000);
    if (chunk.empty()) return;
    if (!conn.Write(chunk)) return;
  }
}

}  // namespace kestrava::testing
