// A listening TCP socket on 127.0.0.1 for the scripted servers: `port` 0
// lets the system choose; `bound` receives the port in use.
//
// Thread: any.
#pragma once

#include <cstdint>

#include "sim/TestSocket.h"

namespace kestrava::testing {

// The listening descriptor, or -1.
inline int ListenOnLoopback(std::uint16_t port, std::uint16_t& bound, int backlog) {
  int fd = TestSocket();
  if (fd < 0) return -1;
#ifndef _WIN32
  // On Windows the option would let another socket take a port in use.
  TestSetOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
#endif
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, backlog) != 0) {
    TestCloseSocket(fd);
    return -1;
  }
  TestSockLen len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  bound = ntohs(addr.sin_port);
  return fd;
}

}  // namespace kestrava::testing
