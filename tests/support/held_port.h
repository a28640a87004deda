// A loopback port that nothing listens on, for as long as the test needs
// one: a socket bound to 127.0.0.1 on a port the system picks, never
// listening. Connections to it are refused, and no other program can start
// listening there meanwhile (a port that was merely free a moment ago can be
// taken by anything running beside the test).
//
// Owned by the test that makes it; the port is let go on destruction.
// Thread: the test thread.
#pragma once

#include <cstdint>

#include "sim/TestSocket.h"

namespace kestrava::testing {

class HeldLoopbackPort {
 public:
  HeldLoopbackPort() : fd_(TestSocket()) {
    if (fd_ < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    TestSockLen len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port_ = ntohs(addr.sin_port);
    }
  }
  ~HeldLoopbackPort() { TestCloseSocket(fd_); }
  HeldLoopbackPort(const HeldLoopbackPort&) = delete;
  HeldLoopbackPort& operator=(const HeldLoopbackPort&) = delete;

  // The port; 0 when no socket could be bound.
  std::uint16_t Port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

}  // namespace kestrava::testing
