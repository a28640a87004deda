// bench_net_transport [connections] [idle seconds] [latency samples]
//
// 1. Idle cost: `connections` client sockets connected to a TSrvSocket of
//    the same process (so 2 x connections socket threads plus the
//    listener), then the whole process's CPU time (user + system) over
//    `idle seconds` of idleness, as a share of one core.
// 2. Send latency: time from SendData on a connected TEventSocket to the
//    bytes arriving at a plain loopback peer, over `latency samples`
//    64-byte messages; median, 90th and 99th percentile.
//
// The Qt application object only makes this thread the main thread of the
// hand-offs, as in the host.
#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "net/ICQSock.h"
#include "platform/MainThread.h"

namespace {

using namespace kestrava;
using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto secs = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return secs(ru.ru_utime) + secs(ru.ru_stime);
}

std::uint16_t EphemeralListener(int& fd) {
  fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 64);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

void IdleCost(int connections, int seconds) {
  int probe = -1;
  const std::uint16_t port = EphemeralListener(probe);
  ::close(probe);  // a free port for the server

  std::vector<std::unique_ptr<TMySocket>> accepted;
  TSrvSocket server;
  server.OnClientConnect = [&](TObject*, std::unique_ptr<TMySocket> s) {
    accepted.push_back(std::move(s));
  };
  server.Listen(port);
  if (!server.Listening) {
    std::printf("listen failed\n");
    return;
  }
  std::vector<std::unique_ptr<TEventSocket>> clients;
  int connected = 0;
  for (int i = 0; i < connections; ++i) {
    auto s = std::make_unique<TEventSocket>();
    s->Host = "127.0.0.1";
    s->Port = port;
    s->ProxyReady = true;
    s->OnConnect = [&](TObject*) { ++connected; };
    s->Connect();
    clients.push_back(std::move(s));
  }
  PumpMainThreadUntil(
      [&] { return connected == connections && static_cast<int>(accepted.size()) == connections; },
      20000);
  PumpMainThreadUntil([] { return false; }, 500);  // the first sent notifications
  const double cpu0 = CpuSeconds();
  const auto wall0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = CpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  std::printf(
      "idle: %d connected sockets (%d socket threads + listener), %.1f s: process CPU %.4f s = %.3f%% of one core\n",
      connections, 2 * connections, wall, cpu, 100.0 * cpu / wall);
}

void SendLatency(int samples) {
  int listener = -1;
  const std::uint16_t port = EphemeralListener(listener);
  TEventSocket client;
  client.Host = "127.0.0.1";
  client.Port = port;
  client.ProxyReady = true;
  bool up = false;
  client.OnConnect = [&](TObject*) { up = true; };
  client.Connect();
  const int peer = ::accept(listener, nullptr, nullptr);
  PumpMainThreadUntil([&] { return up; }, 10000);

  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(samples));
  std::atomic<bool> done{false};
  std::thread sender([&] {
    char msg[64] = {};
    char buf[64];
    for (int i = 0; i < samples; ++i) {
      const auto t0 = Clock::now();
      client.SendData(msg, sizeof msg);
      std::size_t got = 0;
      while (got < sizeof msg) {
        const ssize_t n = ::recv(peer, buf + got, sizeof msg - got, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    done = true;
  });
  // The main thread takes the socket's notifications meanwhile.
  PumpMainThreadUntil([&] { return done.load(); }, 600000);
  sender.join();
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) {
    return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))];
  };
  std::printf(
      "send latency: %d x 64 bytes, SendData to bytes at the peer: median %.1f us, p90 %.1f us, p99 %.1f us\n",
      samples, at(0.5), at(0.9), at(0.99));
  client.Disconnect();
  ::close(peer);
  ::close(listener);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int connections = argc > 1 ? std::atoi(argv[1]) : 50;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
  const int samples = argc > 3 ? std::atoi(argv[3]) : 20000;
  IdleCost(connections, seconds);
  SendLatency(samples);
  return 0;
}
