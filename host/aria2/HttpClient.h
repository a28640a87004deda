// A small blocking HTTP/1.1 client for one server on a persistent connection,
// used to speak JSON-RPC to aria2. Every request has a deadline: connecting,
// sending and reading all together give up when it passes, so a caller on the
// main thread is never held longer than the time-out it chose.
//
// Owned by Aria2Rpc. Thread: one thread at a time (the main thread).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kestrava::host {

struct HttpResponse {
  int status = 0;  // HTTP status, 0 when no response arrived
  std::string body;
  std::string error;  // transport failure, empty on success
  bool Ok() const { return error.empty(); }
};

class HttpClient {
 public:
  HttpClient() = default;
  HttpClient(std::string host, std::uint16_t port);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Changes the server; closes the current connection.
  void SetServer(std::string host, std::uint16_t port);
  const std::string& Host() const { return host_; }
  std::uint16_t Port() const { return port_; }

  // Sends a POST and reads the whole response. A kept-alive connection that
  // the server closed in the meantime is reopened once, but only when no
  // byte of the response had arrived.
  HttpResponse Post(const std::string& path, const std::string& contentType,
                    const std::string& body, std::chrono::milliseconds timeout);
  void Close();

  // Largest response body accepted.
  static constexpr std::size_t kMaxBody = 64u * 1024u * 1024u;

 private:
  using Clock = std::chrono::steady_clock;
  bool Connect(Clock::time_point deadline, std::string& error);
  bool SendAll(const std::string& data, Clock::time_point deadline, std::string& error);
  // Reads one response; `gotBytes` tells whether anything arrived.
  HttpResponse ReadResponse(Clock::time_point deadline, bool& gotBytes);
  // Waits for `events` on the socket until the deadline.
  bool WaitFor(short events, Clock::time_point deadline);

  std::string host_;
  std::uint16_t port_ = 0;
  int fd_ = -1;
  std::string pending_;  // bytes read past the previous response
};

}  // namespace kestrava::host
