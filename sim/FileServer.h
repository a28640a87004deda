// A small HTTP/1.1 file server on 127.0.0.1 that honours Range requests:
// the demo serves its sample files with it, and tests give aria2 something
// to download. It serves the regular files directly inside one folder (no
// sub-folders, no names with "..", '/' or '\'), to GET and HEAD, one thread
// per connection, with an optional rate limit so that downloads stay active
// long enough to be stopped.
//
// Owned by whoever starts it. Thread: Start/Stop/Port from the owner's
// thread; the server's own threads only do socket I/O.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace kestrava::host {

class FileServer {
 public:
  explicit FileServer(std::string folder);
  ~FileServer();
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  // Listens on 127.0.0.1:`port` (0 = any free port). False on failure.
  bool Start(std::uint16_t port = 0);
  void Stop();
  std::uint16_t Port() const { return port_; }
  // Bytes per second for each response body; 0 = unlimited.
  void SetRateLimit(std::uint64_t bytesPerSecond) { rate_ = bytesPerSecond; }
  // Number of requests that carried a Range header (for tests).
  std::uint64_t RangeRequests() const { return rangeRequests_; }

 private:
  void AcceptLoop();
  void Serve(int fd);
  bool Wait(int fd, short events, int timeoutMs);
  bool SendAll(int fd, const char* data, std::size_t size);

  std::string folder_;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> rate_{0};
  std::atomic<std::uint64_t> rangeRequests_{0};
  std::thread acceptThread_;
  std::mutex lock_;
  std::list<std::thread> workers_;
};

// Parses one "bytes=" range against a file of `size` bytes into the first and
// last byte (inclusive). False when it is malformed or not satisfiable.
bool ParseByteRange(const std::string& header, std::uint64_t size, std::uint64_t& first,
                    std::uint64_t& last);

}  // namespace kestrava::host
