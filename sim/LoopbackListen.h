// A listening TCP socket on 127.0.0.1 (or on a given IPv4 address) for the
// scripted servers: `port` 0 lets the system choose; `bound` receives the
// port in use.
//
// Thread: any.
#pragma once

#include <cstdint>

#include "sim/TestSocket.h"

namespace kestrava::testing {

// The listening descriptor, or -1 (also for an address that is no dotted
// IPv4 address).
inline int ListenOnAddress(const char* address, std::uint16_t port, std::uint16_t& bound,
                           int backlog) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  if (inet_pton(AF_INET, address, &addr.sin_addr) != 1) return -1;
  addr.sin_port = htons(port);
  int fd = TestSocket();
  if (fd < 0) return -1;
#ifndef _WIN32
  // On Windows the option would let another socket take a port in use.
  TestSetOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
#endif
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, backlog) != 0) {
    TestCloseSocket(fd);
    return -1;
  }
  TestSockLen len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  bound = ntohs(addr.sin_port);
  return fd;
}

inline int ListenOnLoopback(std::uint16_t port, std::uint16_t& bound, int backlog) {
  return ListenOnAddress("127.0.0.1", port, bound, backlog);
}

}  // namespace kestrava::testing
