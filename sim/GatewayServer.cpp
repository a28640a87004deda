#include "sim/GatewayServer.h"

#include "sim/LoopbackListen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace kestrava::testing {

namespace {

bool SendAll(int fd, const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

// Reads until `pred` says the data is complete, the peer closes, or
// `timeoutMs` passes without data.
bool ReadRequest(int fd, std::string& data, int timeoutMs) {
  for (;;) {
    std::size_t headerEnd = data.find("\r\n\r\n");
    if (headerEnd != std::string::npos) {
      std::size_t length = 0;
      std::string lower = data.substr(0, headerEnd);
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      std::size_t cl = lower.find("\ncontent-length:");
      if (cl != std::string::npos) length = std::strtoul(lower.c_str() + cl + 16, nullptr, 10);
      if (data.size() >= headerEnd + 4 + length) {
        data.resize(headerEnd + 4 + length);
        return true;
      }
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[8192];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    data.append(buf, static_cast<std::size_t>(n));
  }
}

Bytes Packet(std::uint16_t type, const Bytes& payload) {
  return ByteWriter()
      .Be16(payload.size() + 12)
      .Be16(0x0443)
      .Be16(type)
      .Be32(0)
      .Be32(1)
      .Raw(payload)
      .Take();
}

}  // namespace

bool GatewayRequest::HasHeader(const std::string& lineStart) const {
  for (const auto& l : headerLines)
    if (l.rfind(lineStart, 0) == 0) return true;
  return false;
}

struct GatewayServer::Session {
  std::string id;
  std::mutex mu;
  std::condition_variable cv;
  int icqFd = -1;
  bool icqClosed = false;
  bool closeSent = false;
  Bytes fromIcq;
  std::thread reader;
};

GatewayServer::GatewayServer() = default;
GatewayServer::~GatewayServer() { Stop(); }

std::string GatewayServer::HostName() const { return "127.0.0.1:" + std::to_string(port_); }

bool GatewayServer::Start(std::uint16_t port) {
  listenFd_ = ListenOnLoopback(port, port_, 32);
  if (listenFd_ < 0) return false;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void GatewayServer::Stop() {
  if (stop_.exchange(true)) return;
  if (listenFd_ >= 0) shutdown(listenFd_, SHUT_RDWR);
  if (acceptThread_.joinable()) acceptThread_.join();
  if (listenFd_ >= 0) close(listenFd_);
  listenFd_ = -1;
  std::vector<Worker> threads;
  std::map<std::string, std::shared_ptr<Session>> sessions;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (int fd : openFds_) shutdown(fd, SHUT_RDWR);
    threads.swap(threads_);
    sessions = sessions_;
  }
  for (auto& [id, s] : sessions) {
    std::lock_guard<std::mutex> lock(s->mu);
    if (s->icqFd >= 0) shutdown(s->icqFd, SHUT_RDWR);
    s->cv.notify_all();
  }
  for (auto& w : threads) w.thread.join();
  for (auto& [id, s] : sessions) {
    if (s->reader.joinable()) s->reader.join();
    if (s->icqFd >= 0) close(s->icqFd);
    s->icqFd = -1;
  }
}

std::vector<GatewayRequest> GatewayServer::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

std::size_t GatewayServer::SessionCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return sessions_.size();
}

void GatewayServer::CloseSessions() {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& [id, s] : sessions_) {
    std::lock_guard<std::mutex> l(s->mu);
    if (s->icqFd >= 0) shutdown(s->icqFd, SHUT_RDWR);
  }
}

std::shared_ptr<GatewayServer::Session> GatewayServer::FindSession(const std::string& id) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : it->second;
}

void GatewayServer::AcceptLoop() {
  while (!stop_) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    std::lock_guard<std::mutex> lock(mu_);
    if (stop_) {
      close(fd);
      return;
    }
    // Join the connections that have ended.
    std::erase_if(threads_, [](Worker& w) {
      if (!w.done->load()) return false;
      w.thread.join();
      return true;
    });
    openFds_.push_back(fd);
    auto done = std::make_shared<std::atomic<bool>>(false);
    threads_.push_back(Worker{std::thread([this, fd, done] {
                                Serve(fd);
                                done->store(true);
                              }),
                              done});
  }
}

void GatewayServer::Respond(int fd, const Bytes& body) {
  std::string head =
      "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  SendAll(fd, head.data(), head.size());
  if (!body.empty()) SendAll(fd, body.data(), body.size());
}

void GatewayServer::Serve(int fd) {
  std::string data;
  // The client connects its next POST socket right after each POST and
  // sends on it only when it has frames, so an idle session keeps a quiet
  // connection here; closing that early would end the session. Stop() shuts
  // the connection down, so the long wait never holds up the server.
  if (ReadRequest(fd, data, 600000)) {
    GatewayRequest req;
    const std::size_t headerEnd = data.find("\r\n\r\n");
    std::size_t pos = 0;
    bool first = true;
    while (pos < headerEnd) {
      std::size_t eol = data.find("\r\n", pos);
      std::string line = data.substr(pos, eol - pos);
      pos = eol + 2;
      if (first) {
        first = false;
        std::size_t sp1 = line.find(' ');
        std::size_t sp2 = line.find(' ', sp1 + 1);
        req.method = line.substr(0, sp1);
        req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
      } else {
        req.headerLines.push_back(line);
      }
    }
    req.body.assign(data.begin() + static_cast<long>(headerEnd + 4), data.end());
    std::string t = req.target;
    if (t.rfind("http://", 0) == 0) {
      std::size_t slash = t.find('/', 7);
      t = slash == std::string::npos ? "/" : t.substr(slash);
    }
    std::size_t q = t.find('?');
    req.path = t.substr(0, q);
    if (q != std::string::npos) {
      std::string rest = t.substr(q + 1);
      std::size_t p = 0;
      while (p <= rest.size()) {
        std::size_t amp = rest.find('&', p);
        std::string kv = rest.substr(p, amp == std::string::npos ? std::string::npos : amp - p);
        std::size_t eq = kv.find('=');
        if (eq != std::string::npos) req.query[kv.substr(0, eq)] = kv.substr(eq + 1);
        if (amp == std::string::npos) break;
        p = amp + 1;
      }
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(req);
    }
    if (req.path == "/hello") HandleHello(fd);
    else if (req.path == "/data") HandleData(fd, req);
    else if (req.path == "/monitor") HandleMonitor(fd, req);
    else SendAll(fd, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n", 45);
  }
  shutdown(fd, SHUT_WR);
  // Let the client read the response before the descriptor goes away.
  char drain[256];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 2000) > 0 && recv(fd, drain, sizeof drain, 0) > 0) {
  }
  std::lock_guard<std::mutex> lock(mu_);
  openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
  close(fd);
}

void GatewayServer::HandleHello(int fd) {
  auto s = std::make_shared<Session>();
  char id[33];
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++counter_;
    std::snprintf(id, sizeof id, "%08x%08x%08x%08x", 0xC0FFEE00u + counter_, 0x12345678u,
                  counter_ * 7919u, 0xABCDEF01u);
    s->id = id;
    sessions_[s->id] = s;
  }
  ByteWriter payload;
  for (int i = 0; i < 16; ++i) {
    unsigned v = 0;
    std::sscanf(id + i * 2, "%2x", &v);
    payload.U8(v);
  }
  payload.Text16(HostName()).Le16(port_);
  // The hello reply's id follows 6 bytes after the packet type.
  Respond(fd, ByteWriter()
                  .Be16(payload.Size() + 10)
                  .Be16(0x0443)
                  .Be16(2)
                  .Zeros(6)
                  .Raw(payload.Get())
                  .Take());
}

void GatewayServer::HandleData(int fd, const GatewayRequest& req) {
  auto s = FindSession(req.query.count("sid") ? req.query.at("sid") : "");
  const Bytes& b = req.body;
  std::size_t pos = 0;
  while (s && pos + 14 <= b.size()) {
    std::size_t len = static_cast<std::size_t>(b[pos] << 8 | b[pos + 1]);
    std::uint16_t type = static_cast<std::uint16_t>(b[pos + 4] << 8 | b[pos + 5]);
    if (len < 12 || pos + 2 + len > b.size()) break;
    Bytes payload(b.begin() + static_cast<long>(pos + 14),
                  b.begin() + static_cast<long>(pos + 2 + len));
    pos += 2 + len;
    if (type == 3 && payload.size() >= 4) {
      std::size_t hostLen = static_cast<std::size_t>(payload[0] << 8 | payload[1]);
      if (2 + hostLen + 2 > payload.size()) continue;
      std::string host(payload.begin() + 2, payload.begin() + 2 + static_cast<long>(hostLen));
      std::uint16_t port =
          static_cast<std::uint16_t>(payload[2 + hostLen] << 8 | payload[3 + hostLen]);
      {
        // A session connects to one ICQ server only; a repeated login-data
        // packet is ignored.
        std::lock_guard<std::mutex> lock(s->mu);
        if (s->icqFd >= 0 || s->reader.joinable()) continue;
      }
      int icq = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(port);
      inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
      if (connect(icq, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(icq);
        std::lock_guard<std::mutex> lock(s->mu);
        s->icqClosed = true;
        s->cv.notify_all();
        continue;
      }
      std::lock_guard<std::mutex> lock(s->mu);
      if (s->icqFd >= 0 || s->reader.joinable()) {  // another POST got there first
        close(icq);
        continue;
      }
      s->icqFd = icq;
      s->reader = std::thread([s] {
        std::uint8_t buf[4096];
        for (;;) {
          ssize_t n = recv(s->icqFd, buf, sizeof buf, 0);
          std::lock_guard<std::mutex> l(s->mu);
          if (n <= 0) {
            s->icqClosed = true;
            s->cv.notify_all();
            return;
          }
          s->fromIcq.insert(s->fromIcq.end(), buf, buf + n);
          s->cv.notify_all();
        }
      });
    } else if (type == 5) {
      int icq;
      {
        std::lock_guard<std::mutex> lock(s->mu);
        icq = s->icqFd;
      }
      if (icq >= 0) SendAll(icq, payload.data(), payload.size());
    }
  }
  Respond(fd, {});
}

void GatewayServer::HandleMonitor(int fd, const GatewayRequest& req) {
  auto s = FindSession(req.query.count("sid") ? req.query.at("sid") : "");
  if (!s) {
    Respond(fd, Packet(7, {}));
    return;
  }
  Bytes body;
  {
    std::unique_lock<std::mutex> lock(s->mu);
    s->cv.wait_for(lock, std::chrono::seconds(1),
                   [&] { return stop_ || !s->fromIcq.empty() || (s->icqClosed && !s->closeSent); });
    std::size_t pos = 0;
    while (pos < s->fromIcq.size()) {
      std::size_t n = std::min<std::size_t>(s->fromIcq.size() - pos, 4000);
      Bytes chunk(s->fromIcq.begin() + static_cast<long>(pos),
                  s->fromIcq.begin() + static_cast<long>(pos + n));
      Bytes p = Packet(5, chunk);
      body.insert(body.end(), p.begin(), p.end());
      pos += n;
    }
    s->fromIcq.clear();
    if (s->icqClosed && !s->closeSent && body.empty()) {
      s->closeSent = true;
      body = Packet(7, {});
    }
  }
  Respond(fd, body);
}

}  // namespace kestrava::testing
