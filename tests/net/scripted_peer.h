// A scripted TCP peer for the transport tests: listens on a free loopback
// port and runs a script (a function of the test) for each connection it
// accepts, on its own thread, with plain sockets (POSIX, or Winsock in the Windows
// test programs). Scripts play the
// parts real proxies will not play on demand: replies split byte by byte,
// replies glued to the first data, refusals, closes mid-handshake, resets,
// oversized headers. Also serves as the echo/HTTP server behind real proxies.
//
// Thread: construct and destroy on the test thread; scripts run on the
// peer's thread. Results a script records are read after WaitDone.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrava::testing {

// One accepted connection as a script sees it.
class PeerConn {
 public:
  explicit PeerConn(int fd) : fd_(fd) {}
  PeerConn(const PeerConn&) = delete;
  PeerConn& operator=(const PeerConn&) = delete;
  ~PeerConn();

  // Reads exactly n bytes (empty on close or after `timeoutMs`).
  std::string Read(std::size_t n, int timeoutMs = 10000);
  // Reads what is there (at least one byte; empty on close or time-out).
  std::string ReadSome(int timeoutMs = 10000);
  // Reads up to and including the first CR LF CR LF (empty on close).
  std::string ReadHeader(int timeoutMs = 10000);
  // Reads whatever arrives until the peer closes or `timeoutMs` passes.
  std::string ReadUntilClose(int timeoutMs = 10000);
  bool Write(const std::string& bytes);
  // Writes one byte per send call, with a short pause between them.
  bool WriteSlowly(const std::string& bytes);
  void Close();
  // Closes with a reset (RST) instead of an orderly close.
  void Reset();

 private:
  int fd_;
};

class ScriptedPeer {
 public:
  using Script = std::function<void(PeerConn&)>;

  // Serves each accepted connection with `script` (one at a time when
  // `serial`, else one thread per connection).
  explicit ScriptedPeer(Script script, bool serial = true);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  std::uint16_t Port() const { return port_; }
  // Number of scripts that have returned.
  int Done() const { return done_.load(); }
  // Waits until `count` scripts have returned.
  bool WaitDone(int count = 1, int timeoutMs = 10000);

 private:
  void Serve();

  Script script_;
  bool serial_;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<int> done_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable doneCv_;
  std::vector<std::thread> workers_;
  std::thread thread_;
};

// A script that echoes everything until the other side closes.
void EchoScript(PeerConn& conn);

}  // namespace kestrava::testing
