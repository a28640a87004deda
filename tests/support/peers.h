// Real peer programs for tests (proxies, aria2) and loopback ports.
//
// A test that needs a program calls FindPeerProgram; when it is missing the
// test is skipped with a clear message, or fails when KESTRAVA_REQUIRE_PEERS=1
// (set by CI, which installs every peer).
//
// Thread: the test thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrava::testing {

// Full path of `name` found on PATH or in /usr/sbin, /usr/bin, /sbin.
std::optional<std::string> FindPeerProgram(const std::string& name);
bool PeersRequired();

// A TCP port on 127.0.0.1 that was free a moment ago. Anything running
// beside the test may take it at any moment: for a port that must stay
// unanswered use HeldLoopbackPort (support/held_port.h), for a program that
// must listen on it StartListeningPeer.
std::uint16_t FreeLoopbackPort();
// Waits until something accepts connections on 127.0.0.1:port.
bool WaitForListener(std::uint16_t port, std::chrono::milliseconds timeout);

class ChildProcess;
// Starts a peer program that listens on a loopback port named on its
// command line: `start(port)` starts `process` on a port that was free a
// moment ago. When something else takes that port first (the program ends,
// or the port's listener is not one of the program's processes), the
// program is stopped and started again on another port. True, with `port`
// set, once the program itself listens there; false when `start` fails or
// `timeout` passed. Linux only.
bool StartListeningPeer(ChildProcess& process, std::uint16_t& port,
                        const std::function<bool(std::uint16_t port)>& start,
                        std::chrono::milliseconds timeout);

// A child process started with fork/exec, killed (SIGTERM, then SIGKILL)
// when the object is destroyed. Output goes to `logPath` when given.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  bool Start(const std::vector<std::string>& argv, const std::string& logPath = {});
  void Stop();
  bool Running();
  int Pid() const { return pid_; }

 private:
  int pid_ = -1;
};

// A fresh temporary folder, removed with its content on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Removes the folder now; the destructor then has nothing left to do. For
  // a death test's child, which dies without running destructors.
  void Remove();

 private:
  std::string path_;
};

}  // namespace kestrava::testing

// Declares `var` as the path of program `name`, or skips/fails the test.
#define KESTRAVA_REQUIRE_PEER(var, name)                                                   \
  std::string var;                                                                         \
  do {                                                                                     \
    auto found_ = ::kestrava::testing::FindPeerProgram(name);                              \
    if (!found_) {                                                                         \
      if (::kestrava::testing::PeersRequired())                                            \
        FAIL() << "peer program '" << (name) << "' is missing (KESTRAVA_REQUIRE_PEERS=1)"; \
      GTEST_SKIP() << "peer program '" << (name) << "' is not installed";                  \
    }                                                                                      \
    var = *found_;                                                                         \
  } while (0)
