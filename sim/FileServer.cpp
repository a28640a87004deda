// The Range-honouring file server; see FileServer.h.
#include "sim/FileServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace kestrava::host {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "/name%20x?query" -> "name x"; empty when it is not a plain file name.
std::string FileNameOf(const std::string& target) {
  std::string path = target.substr(0, target.find_first_of("?#"));
  if (path.empty() || path[0] != '/') return {};
  std::string name;
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() + 0 && HexValue(path[i + 1]) >= 0 &&
        HexValue(path[i + 2]) >= 0) {
      name += static_cast<char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
      i += 2;
    } else {
      name += path[i];
    }
  }
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
    return {};
  return name;
}

bool ParseNumber(const std::string& text, std::uint64_t& out) {
  if (text.empty() || text.size() > 19) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

bool ParseByteRange(const std::string& header, std::uint64_t size, std::uint64_t& first,
                    std::uint64_t& last) {
  std::string h = header;
  h.erase(std::remove_if(h.begin(), h.end(), [](unsigned char c) { return std::isspace(c); }),
          h.end());
  if (Lower(h.substr(0, 6)) != "bytes=") return false;
  h = h.substr(6);
  if (h.find(',') != std::string::npos) return false;  // one range only
  const std::size_t dash = h.find('-');
  if (dash == std::string::npos) return false;
  const std::string a = h.substr(0, dash), b = h.substr(dash + 1);
  std::uint64_t x = 0, y = 0;
  if (a.empty()) {
    if (!ParseNumber(b, y) || y == 0 || size == 0) return false;
    first = y >= size ? 0 : size - y;
    last = size - 1;
    return true;
  }
  if (!ParseNumber(a, x) || x >= size) return false;
  if (b.empty()) {
    first = x;
    last = size - 1;
    return true;
  }
  if (!ParseNumber(b, y) || y < x) return false;
  first = x;
  last = std::min(y, size - 1);
  return true;
}

FileServer::FileServer(std::string folder) : folder_(std::move(folder)) {}

FileServer::~FileServer() { Stop(); }

bool FileServer::Start(std::uint16_t port) {
  Stop();
  stopping_ = false;
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return false;
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  socklen_t len = sizeof addr;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 64) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  port_ = ntohs(addr.sin_port);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void FileServer::Stop() {
  if (listenFd_ < 0) return;
  stopping_ = true;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(wakeFds_[1], &byte, 1);
  if (acceptThread_.joinable()) acceptThread_.join();
  std::list<std::thread> workers;
  {
    std::lock_guard<std::mutex> guard(lock_);
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
  ::close(listenFd_);
  ::close(wakeFds_[0]);
  ::close(wakeFds_[1]);
  listenFd_ = wakeFds_[0] = wakeFds_[1] = -1;
}

void FileServer::AcceptLoop() {
  while (!stopping_) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents || stopping_) return;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> guard(lock_);
    workers_.emplace_back([this, fd] {
      Serve(fd);
      ::close(fd);
    });
  }
}

bool FileServer::Wait(int fd, short events, int timeoutMs) {
  pollfd fds[2] = {{fd, events, 0}, {wakeFds_[0], POLLIN, 0}};
  for (;;) {
    const int n = ::poll(fds, 2, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && !fds[1].revents && !stopping_;
  }
}

bool FileServer::SendAll(int fd, const char* data, std::size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    if (!Wait(fd, POLLOUT, 30000)) return false;
    const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) sent += static_cast<std::size_t>(n);
    else if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    else return false;
  }
  return true;
}

void FileServer::Serve(int fd) {
  std::string buffer;
  char chunk[8192];
  for (;;) {  // one request after the other on a kept-alive connection
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > 32768 || !Wait(fd, POLLIN, 30000)) return;
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n == 0) return;
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return;
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    const std::string head = buffer.substr(0, end);
    buffer.erase(0, end + 4);
    const std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const std::size_t s1 = requestLine.find(' ');
    const std::size_t s2 = requestLine.find(' ', s1 == std::string::npos ? 0 : s1 + 1);
    std::string range;
    bool close = false;
    if (lineEnd != std::string::npos) {
      std::size_t pos = lineEnd + 2;
      while (pos < head.size()) {
        std::size_t next = head.find("\r\n", pos);
        if (next == std::string::npos) next = head.size();
        const std::string line = head.substr(pos, next - pos);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
          const std::string name = Lower(line.substr(0, colon));
          std::string value = line.substr(colon + 1);
          value.erase(0, value.find_first_not_of(" \t"));
          if (name == "range") range = value;
          if (name == "connection" && Lower(value) == "close") close = true;
          if (name == "content-length" && value != "0") close = true;  // no request bodies
        }
        pos = next + 2;
      }
    }
    auto reply = [&](const std::string& status, const std::string& extra) {
      const std::string text = "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\n" + extra +
                               (close ? "Connection: close\r\n" : "") + "\r\n";
      return SendAll(fd, text.data(), text.size());
    };
    if (s1 == std::string::npos || s2 == std::string::npos) {
      close = true;
      reply("400 Bad Request", "");
      return;
    }
    const std::string method = requestLine.substr(0, s1);
    const std::string target = requestLine.substr(s1 + 1, s2 - s1 - 1);
    if (method != "GET" && method != "HEAD") {
      if (!reply("405 Method Not Allowed", "Allow: GET, HEAD\r\n") || close) return;
      continue;
    }
    const std::string name = FileNameOf(target);
    const std::string path = folder_ + "/" + name;
    struct stat st {};
    const int file = name.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0 || ::fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (file >= 0) ::close(file);
      if (!reply("404 Not Found", "") || close) return;
      continue;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t first = 0, last = size ? size - 1 : 0;
    std::string status = "200 OK";
    std::string extra = "Accept-Ranges: bytes\r\n";
    if (!range.empty()) {
      ++rangeRequests_;
      if (!ParseByteRange(range, size, first, last)) {
        ::close(file);
        if (!reply("416 Range Not Satisfiable",
                   "Content-Range: bytes */" + std::to_string(size) + "\r\n") ||
            close)
          return;
        continue;
      }
      status = "206 Partial Content";
      extra += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
               std::to_string(size) + "\r\n";
    }
    const std::uint64_t length = size == 0 ? 0 : last - first + 1;
    const std::string header = "HTTP/1.1 " + status +
                               "\r\nContent-Type: application/octet-stream\r\n" +
                               "Content-Length: " + std::to_string(length) + "\r\n" + extra +
                               (close ? "Connection: close\r\n" : "") + "\r\n";
    bool ok = SendAll(fd, header.data(), header.size());
    if (method == "GET") {
      std::vector<char> data(16384);
      std::uint64_t left = length;
      std::uint64_t offset = first;
      const auto started = std::chrono::steady_clock::now();
      std::uint64_t sent = 0;
      while (ok && left > 0) {
        const std::uint64_t limit = rate_;
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, data.size()));
        if (limit > 0) {
          want = static_cast<std::size_t>(
              std::min<std::uint64_t>(want, std::max<std::uint64_t>(1, limit / 10)));
          const auto due = started + std::chrono::microseconds(sent * 1000000 / limit);
          const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
              due - std::chrono::steady_clock::now());
          if (wait.count() > 0 && Wait(wakeFds_[0], POLLIN, static_cast<int>(wait.count()))) break;
          if (stopping_) break;
        }
        const ssize_t n = ::pread(file, data.data(), want, static_cast<off_t>(offset));
        if (n <= 0) {
          ok = false;
          break;
        }
        ok = SendAll(fd, data.data(), static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
        left -= static_cast<std::uint64_t>(n);
        sent += static_cast<std::uint64_t>(n);
      }
    }
    ::close(file);
    if (!ok || close || stopping_) return;
  }
}

}  // namespace kestrava::host
