// Blocking HTTP/1.1 client with a deadline; see HttpClient.h.
#include "host/aria2/HttpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace kestrava::host {
namespace {

// Each char is cast to unsigned char before std::tolower, because a negative char value is
// undefined for it.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The result is clamped to 0, so a passed deadline makes poll return at once. A negative timeout
// would make poll wait forever.
int MillisLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

}  // namespace

HttpClient::HttpClient(std::string host, std::uint16_t port)
    : host_(std::move(host)), port_(port) {}

HttpClient::~HttpClient() { Close(); }

// Closing here makes the next Post connect to the new server. It also drops any bytes left over
// from the old connection.
void HttpClient::SetServer(std::string host, std::uint16_t port) {
  Close();
  host_ = std::move(host);
  port_ = port;
}

void HttpClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pending_.clear();
}

// Only EINTR repeats the wait, and each retry recomputes the time left. A true result can also
// mean POLLERR or POLLHUP. The caller then sees the actual error from send, recv or SO_ERROR.
bool HttpClient::WaitFor(short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd_, events, 0};
    const int n = ::poll(&p, 1, MillisLeft(deadline));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool HttpClient::Connect(Clock::time_point deadline, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port_);
  if (const int rc = ::getaddrinfo(host_.c_str(), service.c_str(), &hints, &found); rc != 0) {
    error = "cannot resolve " + host_ + ": " + ::gai_strerror(rc);
    return false;
  }
  // This text is preset so that it stays the error if no address yields a socket. Each address
  // that fails appends ": reason", so two failed addresses give two reasons.
  error = "cannot connect to " + host_ + ":" + service;
  for (addrinfo* a = found; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    // fd_ is set before the wait because WaitFor polls fd_. It is reset to -1 whenever this
    // address fails.
    fd_ = fd;
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    // A non-blocking connect usually returns EINPROGRESS. Its outcome is read from SO_ERROR once
    // the socket turns writable, and an immediate success skips the wait.
    if (rc != 0 && errno == EINPROGRESS) {
      if (WaitFor(POLLOUT, deadline)) {
        int soError = 0;
        socklen_t len = sizeof soError;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
        rc = soError == 0 ? 0 : -1;
        if (soError) errno = soError;
      } else {
        // A time-out is turned into ETIMEDOUT so that strerror below describes it. Later addresses
        // then poll with no time left.
        errno = ETIMEDOUT;
      }
    }
    if (rc == 0) {
      // TCP_NODELAY stops the small request from being held back by Nagle's algorithm.
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ::freeaddrinfo(found);
      return true;
    }
    error += std::string(": ") + std::strerror(errno);
    ::close(fd);
    fd_ = -1;
  }
  ::freeaddrinfo(found);
  return false;
}

bool HttpClient::SendAll(const std::string& data, Clock::time_point deadline, std::string& error) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL makes writing to a socket the peer closed fail with EPIPE instead of raising
    // SIGPIPE.
    const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(POLLOUT, deadline)) {
        error = "time-out while sending";
        return false;
      }
      continue;
    }
    error = std::string("send failed: ") + std::strerror(errno);
    return false;
  }
  return true;
}

HttpResponse HttpClient::ReadResponse(Clock::time_point deadline, bool& gotBytes) {
  HttpResponse out;
  // Parsing starts from bytes left over after the previous response. Leftovers count as received
  // bytes, so Post will not retry once they exist.
  std::string buffer = std::move(pending_);
  pending_.clear();
  gotBytes = !buffer.empty();
  std::size_t headerEnd = std::string::npos;
  std::size_t contentLength = 0;
  bool haveLength = false;
  bool untilClose = false;
  bool keepAlive = true;
  char chunk[16384];
  for (;;) {
    if (headerEnd == std::string::npos) {
      headerEnd = buffer.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        const std::string head = buffer.substr(0, headerEnd);
        // The status line must be at least 12 characters, as in "HTTP/1.1 200". atoi reads from
        // offset 9, so "HTTP/1.1 404 Not Found" gives 404.
        if (head.compare(0, 5, "HTTP/") != 0 || head.size() < 12) {
          out.error = "malformed HTTP response";
          return out;
        }
        out.status = std::atoi(head.c_str() + 9);
        // The loop skips the status line. Each pass takes the text between this CRLF and the next
        // one, and the last header runs to the end of `head`.
        std::size_t pos = head.find("\r\n");
        while (pos != std::string::npos && pos < head.size()) {
          const std::size_t next = head.find("\r\n", pos + 2);
          const std::string line =
              head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
          const std::size_t colon = line.find(':');
          if (colon != std::string::npos) {
            const std::string name = Lower(line.substr(0, colon));
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            if (name == "content-length") {
              char* end = nullptr;
              const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
              if (end == value.c_str() || n > kMaxBody) {
                out.error = "bad or too large Content-Length";
                return out;
              }
              contentLength = static_cast<std::size_t>(n);
              haveLength = true;
            } else if (name == "transfer-encoding" &&
                       Lower(value).find("chunked") != std::string::npos) {
              out.error = "chunked responses are not supported";
              return out;
            } else if (name == "connection" && Lower(value).find("close") != std::string::npos) {
              keepAlive = false;
            }
          }
          pos = next;
        }
        // Without Content-Length the body runs until the server closes, so the connection cannot
        // be reused.
        untilClose = !haveLength;
        if (untilClose) keepAlive = false;
      } else if (buffer.size() > 65536) {
        out.error = "HTTP header too large";
        return out;
      }
    }
    // A body is complete once the buffer holds the header, the 4-byte blank line and the body. For
    // example, headerEnd 100 and length 50 need 154 bytes. Any bytes past that are kept in
    // pending_ for the next response on a kept-alive connection.
    if (headerEnd != std::string::npos && haveLength &&
        buffer.size() >= headerEnd + 4 + contentLength) {
      out.body = buffer.substr(headerEnd + 4, contentLength);
      if (keepAlive) pending_ = buffer.substr(headerEnd + 4 + contentLength);
      else Close();
      return out;
    }
    // This limit mainly matters for bodies read until close, since a Content-Length is checked
    // when parsed.
    if (headerEnd != std::string::npos && buffer.size() - headerEnd - 4 > kMaxBody) {
      out.error = "HTTP response too large";
      return out;
    }
    // Every recv waits first with the remaining time, so the whole read is bounded by the
    // deadline. On error returns the socket stays open, and Post closes it.
    if (!WaitFor(POLLIN, deadline)) {
      out.error = "time-out waiting for the response";
      return out;
    }
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      gotBytes = true;
      buffer.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // A clean close ends the body only for a response without a length. Otherwise a close before
    // the full response is an error.
    if (n == 0 && headerEnd != std::string::npos && untilClose) {
      out.body = buffer.substr(headerEnd + 4);
      Close();
      return out;
    }
    out.error = n == 0 ? "connection closed by the server"
                       : std::string("receive failed: ") + std::strerror(errno);
    return out;
  }
}

HttpResponse HttpClient::Post(const std::string& path, const std::string& contentType,
                              const std::string& body, std::chrono::milliseconds timeout) {
  // One deadline covers both attempts, including connecting, sending and reading.
  const auto deadline = Clock::now() + timeout;
  std::string request;
  request.reserve(body.size() + 200);
  request += "POST " + path + " HTTP/1.1\r\nHost: " + host_ + ":" + std::to_string(port_) +
             "\r\nContent-Type: " + contentType +
             "\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\nConnection: keep-alive\r\n\r\n";
  request += body;
  // A second attempt happens only after a reused connection failed with no byte received and time
  // left. Close has then set fd_ to -1, so that attempt connects afresh.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool reused = fd_ >= 0;
    HttpResponse out;
    // A failed fresh connect is returned at once without a retry.
    if (!reused && !Connect(deadline, out.error)) {
      Close();
      return out;
    }
    bool gotBytes = false;
    if (SendAll(request, deadline, out.error)) {
      out = ReadResponse(deadline, gotBytes);
      if (out.Ok()) return out;
    }
    // Any failure closes the socket and clears pending_, so the next request starts on a new
    // connection.
    Close();
    // Only a stale kept-alive connection is worth a second try.
    if (!reused || gotBytes || MillisLeft(deadline) == 0) return out;
  }
  HttpResponse out;
  out.error = "connection failed";
  return out;
}

}  // namespace kestrava::host
