// The test helpers of support/peers.h for the Windows test programs: loopback
// ports and temporary folders on Winsock and the Windows file system. There
// are no peer programs (proxies, aria2) to start on that side: their tests
// stay with the Linux build.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "support/peers.h"
#include "sim/TestSocket.h"

namespace kestrava::testing {

std::optional<std::string> FindPeerProgram(const std::string&) { return std::nullopt; }

// Only the exact text "1" turns this on; an unset variable, "true" or "01" all give false.
bool PeersRequired() {
  const char* v = std::getenv("KESTRAVA_REQUIRE_PEERS");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

// Binding to port 0 lets the system choose a free loopback port, which getsockname then reads
// back. The socket is closed before returning, so the port is only free at that moment. A result
// of 0 means that creating the socket, bind or getsockname failed.
std::uint16_t FreeLoopbackPort() {
  const int fd = TestSocket();
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    int len = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) port = ntohs(addr.sin_port);
  }
  TestCloseSocket(fd);
  return port;
}

// Each attempt uses a new socket, and attempts are 20 ms apart until a connect succeeds or the
// deadline passes. A zero timeout gives false without any attempt. If a socket cannot be made, the
// result is false at once.
bool WaitForListener(std::uint16_t port, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = TestSocket();
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    TestCloseSocket(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Start always fails here, so Stop has nothing to end and Running stays false.
ChildProcess::~ChildProcess() { Stop(); }
bool ChildProcess::Start(const std::vector<std::string>&, const std::string&) { return false; }
void ChildProcess::Stop() {}
bool ChildProcess::Running() { return false; }

// Up to 100 random names are tried. create_directory returns false when the name is already taken,
// so a clash draws a new number. If every try fails, path_ stays empty and Remove does nothing.
TempDir::TempDir() {
  namespace fs = std::filesystem;
  std::random_device rd;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const fs::path p = fs::temp_directory_path() / ("kestrava-test-" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(p, ec) && !ec) path_ = p.string();
  }
}

TempDir::~TempDir() { Remove(); }

// Clearing path_ makes a second call, such as the destructor's after an explicit Remove, do
// nothing. Errors from remove_all are kept in ec and not reported.
void TempDir::Remove() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  path_.clear();
}

}  // namespace kestrava::testing
