// The few socket calls the scripted peers and servers make, on POSIX sockets
// or on Winsock 2, so the same test support runs in the Linux tests and in
// the Windows test programs (under Wine). Descriptors stay plain ints: a
// Winsock handle of a test program fits one, and -1 means none on both.
//
// Thread: any.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
// windows.h names SendMessage as a macro; the scripted peer has a method of
// that name.
#undef SendMessage
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstddef>

namespace kestrava::testing {

#ifdef _WIN32
using TestSockLen = int;
inline constexpr int kTestShutdownBoth = SD_BOTH;
inline constexpr int kTestShutdownWrite = SD_SEND;
#else
using TestSockLen = socklen_t;
inline constexpr int kTestShutdownBoth = SHUT_RDWR;
inline constexpr int kTestShutdownWrite = SHUT_WR;
#endif

// A TCP (or, with `datagram`, UDP) IPv4 socket that is not inherited by
// child processes; -1 on failure.
inline int TestSocket(bool datagram = false) {
#ifdef _WIN32
  const SOCKET s = ::socket(AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM, 0);
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
#else
  return ::socket(AF_INET, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
#endif
}

inline void TestCloseSocket(int fd) {
  if (fd < 0) return;
#ifdef _WIN32
  ::closesocket(static_cast<SOCKET>(fd));
#else
  ::close(fd);
#endif
}

inline int TestSetOption(int fd, int level, int name, int value) {
  return ::setsockopt(fd, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

inline void TestSetNoDelay(int fd) { TestSetOption(fd, IPPROTO_TCP, TCP_NODELAY, 1); }

inline void TestSetNonBlocking(int fd) {
#ifdef _WIN32
  u_long on = 1;
  ::ioctlsocket(static_cast<SOCKET>(fd), FIONBIO, &on);
#else
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
#endif
}

inline int TestAccept(int listenFd) {
#ifdef _WIN32
  const SOCKET s = ::accept(static_cast<SOCKET>(listenFd), nullptr, nullptr);
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
#else
  return ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
#endif
}

// send() that never raises SIGPIPE; the count sent or -1.
inline long TestSend(int fd, const void* data, std::size_t size) {
#ifdef _WIN32
  return ::send(static_cast<SOCKET>(fd), static_cast<const char*>(data), static_cast<int>(size), 0);
#else
  return static_cast<long>(::send(fd, data, size, MSG_NOSIGNAL));
#endif
}

inline long TestRecv(int fd, void* data, std::size_t size) {
#ifdef _WIN32
  return ::recv(static_cast<SOCKET>(fd), static_cast<char*>(data), static_cast<int>(size), 0);
#else
  return static_cast<long>(::recv(fd, data, size, 0));
#endif
}

// After a failed call: interrupted (try again at once).
inline bool TestInterrupted() {
#ifdef _WIN32
  return ::WSAGetLastError() == WSAEINTR;
#else
  return errno == EINTR;
#endif
}

// After a failed call on a non-blocking socket: nothing to do now.
inline bool TestWouldBlock() {
#ifdef _WIN32
  return ::WSAGetLastError() == WSAEWOULDBLOCK;
#else
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
#endif
}

// A poll entry waiting for `fd` to become readable.
inline pollfd TestPollIn(int fd) {
  pollfd p{};
#ifdef _WIN32
  p.fd = static_cast<SOCKET>(fd);
#else
  p.fd = fd;
#endif
  p.events = POLLIN;
  return p;
}

inline int TestPoll(pollfd* fds, std::size_t count, int timeoutMs) {
#ifdef _WIN32
  return ::WSAPoll(fds, static_cast<ULONG>(count), timeoutMs);
#else
  return ::poll(fds, count, timeoutMs);
#endif
}

// Two connected stream sockets: a socketpair on POSIX, a TCP connection over
// loopback on Windows. False on failure (nothing left open).
inline bool TestStreamPair(int fds[2]) {
#ifdef _WIN32
  const int listener = TestSocket();
  if (listener < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  int client = -1;
  int accepted = -1;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::listen(listener, 1) == 0 &&
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    client = TestSocket();
    if (client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
      accepted = TestAccept(listener);
  }
  TestCloseSocket(listener);
  if (accepted < 0) {
    TestCloseSocket(client);
    return false;
  }
  fds[0] = accepted;
  fds[1] = client;
  return true;
#else
  return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0;
#endif
}

// A wake-up channel for a poll loop: fds[0] becomes readable after a
// TestWake(fds). A pipe on POSIX; on Windows (whose poll takes sockets only)
// a UDP socket on loopback that receives the datagrams it sends itself.
// Both ends are non-blocking. False on failure (nothing left open).
inline bool TestWakePair(int fds[2]) {
#ifdef _WIN32
  const int fd = TestSocket(true);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    TestCloseSocket(fd);
    return false;
  }
  TestSetNonBlocking(fd);
  fds[0] = fd;
  fds[1] = -1;
  return true;
#else
  return ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0;
#endif
}

inline void TestWake(const int fds[2]) {
  const char b = 1;
#ifdef _WIN32
  if (fds[0] >= 0) ::send(static_cast<SOCKET>(fds[0]), &b, 1, 0);
#else
  if (fds[1] >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(fds[1], &b, 1);
  }
#endif
}

// Empties the wake-up channel after it became readable.
inline void TestDrainWake(const int fds[2]) {
  char buf[64];
#ifdef _WIN32
  while (fds[0] >= 0 && ::recv(static_cast<SOCKET>(fds[0]), buf, sizeof buf, 0) > 0) {
  }
#else
  while (fds[0] >= 0 && ::read(fds[0], buf, sizeof buf) > 0) {
  }
#endif
}

inline void TestCloseWakePair(int fds[2]) {
#ifdef _WIN32
  TestCloseSocket(fds[0]);
#else
  if (fds[0] >= 0) ::close(fds[0]);
  if (fds[1] >= 0) ::close(fds[1]);
#endif
  fds[0] = fds[1] = -1;
}

}  // namespace kestrava::testing
