// A scripted ICQ HTTP gateway on a loopback port, for tests and the host's
// demo mode. It speaks HTTP/1.0 (one request per connection, requests in
// absolute form through a web proxy or in origin form directly) and plays the
// gateway's part:
//   GET /hello            -> a new session: hello reply (type 2) with the
//                            session id, the session host "127.0.0.1:<port>"
//                            and the port;
//   POST /data?sid=&seq=  -> type 3 login data opens a TCP connection to the
//                            named ICQ server; type 5 packets are written to
//                            it; answered with an empty 200;
//   GET /monitor?sid=     -> long poll: answered as soon as the ICQ server
//                            has sent bytes (type-5 packets), when it closed
//                            (a type-7 packet), or after a quiet second
//                            (an empty body).
// Every request is recorded (request line, headers, body) so tests assert on
// sequence numbers, proxy credentials and bodies.
//
// Thread: public functions from any thread; one accepting thread and one
// thread per HTTP connection and per ICQ-server connection.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/OscarPackets.h"

namespace kestrava::testing {

struct GatewayRequest {
  std::string method;
  std::string target;  // as on the request line
  std::string path;    // "/hello", "/monitor", "/data"
  std::map<std::string, std::string> query;
  std::vector<std::string> headerLines;  // as received
  Bytes body;
  bool HasHeader(const std::string& lineStart) const;
};

class GatewayServer {
 public:
  GatewayServer();
  ~GatewayServer();
  GatewayServer(const GatewayServer&) = delete;
  GatewayServer& operator=(const GatewayServer&) = delete;

  bool Start(std::uint16_t port = 0);
  void Stop();
  std::uint16_t Port() const { return port_; }
  // "127.0.0.1:<port>", the host name clients use for it.
  std::string HostName() const;

  std::vector<GatewayRequest> Requests() const;
  std::size_t SessionCount() const;
  // Closes the ICQ-server side of every session: the next monitor answer
  // carries a type-7 packet.
  void CloseSessions();

 private:
  struct Session;

  void AcceptLoop();
  void Serve(int fd);
  void Respond(int fd, const Bytes& body);
  void HandleHello(int fd);
  void HandleData(int fd, const GatewayRequest& req);
  void HandleMonitor(int fd, const GatewayRequest& req);
  std::shared_ptr<Session> FindSession(const std::string& id) const;

  mutable std::mutex mu_;
  std::vector<GatewayRequest> requests_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
  // One per HTTP connection; finished ones are joined as new ones start, so
  // a long demo run does not pile up ended threads.
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> threads_;
  std::vector<int> openFds_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptThread_;
  std::uint32_t counter_ = 0;
};

}  // namespace kestrava::testing
