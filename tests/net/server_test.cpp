// The listening side: FindFreePort over a port range, listeners taking
// the first port of a range they can have (many at once), TSrvSocket
// accepting connections into attached TMySocket objects, bind failures,
// silent stops, and the port being free again afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "toolkit/ICQLang.h"
#include "net/ICQSock.h"
#include "net/net_fixture.h"
#include "platform/MainThread.h"
#include "sim/TestSocket.h"
#include "support/peers.h"

namespace kestrava {
namespace {

using testing::WaitFor;

// A socket bound to a port on any address, as another program would hold it.
class HeldPort {
 public:
  explicit HeldPort(std::uint16_t port) : fd_(testing::TestSocket()) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~HeldPort() { testing::TestCloseSocket(fd_); }
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

bool CanBind(std::uint16_t port) { return HeldPort(port).bound(); }

TEST(FindFreePort, WalksTheRangeInOrder) {
  // Two neighbouring free ports, the first of them then held.
  std::uint16_t p = 0;
  for (int tries = 0; tries < 50 && p == 0; ++tries) {
    const std::uint16_t c = testing::FreeLoopbackPort();
    if (c < 65535 && CanBind(c) && CanBind(static_cast<std::uint16_t>(c + 1))) p = c;
  }
  ASSERT_NE(p, 0);
  HeldPort held(p);
  ASSERT_TRUE(held.bound());
  struct Case {
    std::uint16_t first, last, expected;
  };
  for (const Case& c :
       {Case{p, static_cast<std::uint16_t>(p + 1), static_cast<std::uint16_t>(p + 1)},
        Case{p, p, 0}, Case{static_cast<std::uint16_t>(p + 1), p, 0}, Case{0, 0, 0}}) {
    EXPECT_EQ(FindFreePort({c.first, c.last}), c.expected) << c.first << ".." << c.last;
  }
}

// Whether a listener could take the port now (as StartInRange tries it:
// connections lingering in TIME_WAIT do not count).
bool CanListen(std::uint16_t port) {
  const int fd = testing::TestSocket();
#ifndef _WIN32  // there the option would let the socket share a port in use
  testing::TestSetOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
#endif
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  const bool ok =
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0;
  testing::TestCloseSocket(fd);
  return ok;
}

int ConnectTo(std::uint16_t port);

// Several clients on one machine start their listeners at the same moment
// over one small range: each listener that starts has a port of its own and
// is the one that answers there, and one goes without only when every port
// of the range is taken.
TEST(TcpServerRange, ManyListenersAtOnceShareNoPortAndLoseNone) {
  constexpr int kPorts = 8;
  constexpr int kListeners = 24;
  const std::uint16_t first = testing::FreeLoopbackPort();
  ASSERT_NE(first, 0);
  ASSERT_LE(first, 65535 - kPorts);
  const TPortRange range{first, static_cast<std::uint16_t>(first + kPorts - 1)};

  std::vector<std::unique_ptr<TServerSocket>> servers;
  std::vector<int> accepted(kListeners, 0);
  for (int i = 0; i < kListeners; ++i) {
    servers.push_back(std::make_unique<TServerSocket>());
    servers.back()->OnClientConnect = [&accepted, i](TObject*, int handle) {
      ++accepted[static_cast<std::size_t>(i)];
      testing::TestCloseSocket(handle);
    };
  }
  std::vector<char> started(kListeners, 0);
  {
    std::latch go(kListeners);
    std::vector<std::thread> threads;
    for (int i = 0; i < kListeners; ++i) {
      threads.emplace_back([&, i] {
        go.arrive_and_wait();
        const auto n = static_cast<std::size_t>(i);
        started[n] = servers[n]->StartInRange(range) ? 1 : 0;
      });
    }
    for (std::thread& t : threads) t.join();
  }

  std::set<std::uint16_t> taken;
  for (std::size_t i = 0; i < servers.size(); ++i) {
    SCOPED_TRACE(i);
    const std::uint16_t port = servers[i]->Port;
    if (!started[i]) {
      EXPECT_EQ(port, 0) << "a listener without a port says so";
      continue;
    }
    EXPECT_GE(port, range.First);
    EXPECT_LE(port, range.Last);
    EXPECT_TRUE(taken.insert(port).second) << "port " << port << " given twice";
  }
  ASSERT_FALSE(taken.empty());
  EXPECT_LE(taken.size(), static_cast<std::size_t>(kPorts));
  // The port a listener reports is the one it answers on.
  for (std::size_t i = 0; i < servers.size(); ++i) {
    if (!started[i]) continue;
    SCOPED_TRACE(i);
    const int c = ConnectTo(servers[i]->Port);
    ASSERT_GE(c, 0) << "nothing listens on the reported port " << servers[i]->Port;
    EXPECT_TRUE(WaitFor([&] { return accepted[i] == 1; })) << "another listener answered";
    testing::TestCloseSocket(c);
  }
  // No port was lost: listeners went without only because the rest of the
  // range is held by others.
  if (taken.size() < static_cast<std::size_t>(kListeners)) {
    for (std::uint32_t port = range.First; port <= range.Last; ++port) {
      if (taken.count(static_cast<std::uint16_t>(port)) != 0) continue;
      EXPECT_FALSE(CanListen(static_cast<std::uint16_t>(port)))
          << "port " << port << " was free while a listener went without";
    }
  }
  EXPECT_EQ(std::count(accepted.begin(), accepted.end(), 1),
            static_cast<std::ptrdiff_t>(taken.size()));
}

TEST(TcpServerRange, TakesTheFirstPortItCanHaveOrReportsNone) {
  // A port held by another program, then the range behind it.
  const std::uint16_t held = testing::FreeLoopbackPort();
  ASSERT_NE(held, 0);
  ASSERT_LT(held, 65535 - 20);
  HeldPort holder(held);
  ASSERT_TRUE(holder.bound());

  TSrvSocket past;
  past.ListenInRange({held, static_cast<std::uint16_t>(held + 20)});
  ASSERT_TRUE(past.Listening);
  EXPECT_GT(past.Port, held) << "the held port is passed over";
  EXPECT_LE(past.Port, held + 20);
  EXPECT_EQ(past.Server->Port, past.Port);

  struct Case {
    const char* what;
    TPortRange range;
  };
  for (const Case& c : {Case{"only a held port", {held, held}},
                        Case{"last below first", {static_cast<std::uint16_t>(held + 1), held}}}) {
    SCOPED_TRACE(c.what);
    TSrvSocket none;
    std::optional<std::string> error;
    none.OnError = [&](TObject*, TErrorType type, const std::string& text) {
      EXPECT_EQ(type, ERR_SOCKET);
      error = text;
    };
    none.ListenInRange(c.range);
    EXPECT_FALSE(none.Listening);
    EXPECT_EQ(none.Port, 0);
    EXPECT_EQ(none.Server->Port, 0);
    EXPECT_EQ(error, ErrorText(LANG_EN, ERRCODE_BIND));
  }

  // Port 0 lets the system choose, and the port chosen is the one reported.
  TSrvSocket any;
  any.ListenInRange({0, 0});
  ASSERT_TRUE(any.Listening);
  ASSERT_NE(any.Port, 0);
  const int c = ConnectTo(any.Port);
  EXPECT_GE(c, 0);
  testing::TestCloseSocket(c);
}

struct Accepted {
  std::vector<std::unique_ptr<TMySocket>> sockets;
  std::vector<std::string> log;
  std::string received;
  std::vector<int> handles;
  bool offMain = false;
};

// Wires a TMySocket the way a session would.
void Adopt(Accepted& a, std::unique_ptr<TMySocket> s) {
  TMySocket* raw = s.get();
  a.log.push_back(raw->Connected() ? "adopted-connected" : "adopted");
  auto note = [&a, raw](const char* what, TObject* sender) {
    if (!IsMainThread()) a.offMain = true;
    a.log.push_back(sender == raw ? what : "wrong-sender");
  };
  raw->OnConnect = [note](TObject* sender) { note("connect", sender); };
  raw->OnDisconnect = [note](TObject* sender) { note("disconnect", sender); };
  raw->OnReceive = [&a, note, raw](TObject* sender, int handle, const std::uint8_t* d,
                                   std::uint32_t n) {
    note("receive", sender);
    a.handles.push_back(handle == raw->AttachedHandle ? handle : -2);
    a.received.append(reinterpret_cast<const char*>(d), n);
    raw->SendData(d, n);  // echo
  };
  a.sockets.push_back(std::move(s));
}

int ConnectTo(std::uint16_t port) {
  const int fd = testing::TestSocket();
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    testing::TestCloseSocket(fd);
    return -1;
  }
  return fd;
}

// Reads n bytes from a plain socket while the main thread keeps serving the
// sockets' events (the echo runs there).
std::string ReadSome(int fd, std::size_t n) {
  std::string out;
  WaitFor([&] {
    while (out.size() < n && WaitReadable(fd, 0)) {
      char buf[256];
      const long got = testing::TestRecv(fd, buf, sizeof buf);
      if (got <= 0) return true;
      out.append(buf, static_cast<std::size_t>(got));
    }
    return out.size() >= n;
  });
  return out;
}

TEST(SrvSocket, AcceptsConnectionsIntoAttachedSockets) {
  const std::uint16_t port = testing::FreeLoopbackPort();
  Accepted a;
  auto server = std::make_unique<TSrvSocket>();
  bool errored = false;
  server->OnError = [&](TObject*, TErrorType, const std::string&) { errored = true; };
  server->OnClientConnect = [&](TObject* sender, std::unique_ptr<TMySocket> s) {
    EXPECT_EQ(sender, server.get());
    EXPECT_NE(s->AttachedHandle, INVALID_SOCKET_HANDLE);
    Adopt(a, std::move(s));
  };
  server->Listen(port);
  ASSERT_TRUE(server->Listening);
  EXPECT_EQ(server->Port, port);

  const int c1 = ConnectTo(port);
  const int c2 = ConnectTo(port);
  ASSERT_GE(c1, 0);
  ASSERT_GE(c2, 0);
  ASSERT_TRUE(WaitFor([&] { return a.sockets.size() == 2 && a.log.size() >= 4; }));
  // Each socket is handed over before its own first event.
  EXPECT_EQ(a.log[0].rfind("adopted", 0), 0u);
  EXPECT_NE(std::find(a.log.begin(), a.log.end(), "connect"), a.log.end());
  for (const auto& s : a.sockets) EXPECT_TRUE(WaitFor([&] { return s->Connected(); }));

  ASSERT_EQ(testing::TestSend(c1, "abc", 3), 3);
  EXPECT_EQ(ReadSome(c1, 3), "abc");
  EXPECT_EQ(a.handles, std::vector<int>{a.sockets[0]->AttachedHandle});

  testing::TestCloseSocket(c2);  // the peer goes: OnDisconnect from its socket
  ASSERT_TRUE(WaitFor([&] { return std::count(a.log.begin(), a.log.end(), "disconnect") == 1; }));
  EXPECT_TRUE(a.sockets[1]->Connected()) << "stays set after the end";

  server->Stop();
  EXPECT_FALSE(server->Listening);
  testing::Settle(100);
  EXPECT_FALSE(errored) << "a stop is silent";
  EXPECT_EQ(ConnectTo(port), -1) << "nobody listens after Stop";
  server.reset();
  TSrvSocket again;
  again.Listen(port);
  EXPECT_TRUE(again.Listening) << "the port can be listened on again";
  // Accepted sockets belong to their receiver and outlive the server.
  ASSERT_EQ(testing::TestSend(c1, "x", 1), 1);
  EXPECT_EQ(ReadSome(c1, 1), "x");
  testing::TestCloseSocket(c1);
  EXPECT_FALSE(a.offMain);
  EXPECT_EQ(std::count(a.log.begin(), a.log.end(), "wrong-sender"), 0);
}

TEST(SrvSocket, BindFailureAndPortZero) {
  const std::uint16_t port = testing::FreeLoopbackPort();
  HeldPort held(port);
  ASSERT_TRUE(held.bound());
  TSrvSocket server;
  std::optional<std::string> error;
  TObject* sender = nullptr;
  server.OnError = [&](TObject* s, TErrorType type, const std::string& text) {
    EXPECT_EQ(type, ERR_SOCKET);
    sender = s;
    error = text;
  };
  server.Server->ErrorLanguage = LANG_HU;
  server.Listen(port);
  EXPECT_FALSE(server.Listening);
  ASSERT_TRUE(error.has_value()) << "reported at once";
  EXPECT_EQ(*error, ErrorText(LANG_HU, ERRCODE_BIND));
  EXPECT_EQ(sender, server.Server);

  TSrvSocket any;
  any.Listen(0);
  EXPECT_TRUE(any.Listening);
  EXPECT_EQ(any.Port, 0);
  EXPECT_EQ(any.Server->Port, 0);
}

TEST(SrvSocket, ConnectionWithoutAReceiverIsClosed) {
  const std::uint16_t port = testing::FreeLoopbackPort();
  TSrvSocket server;
  server.Listen(port);
  ASSERT_TRUE(server.Listening);
  const int c = ConnectTo(port);
  ASSERT_GE(c, 0);
  // The server thread closes what nobody takes: the client sees the end.
  bool closed = false;
  WaitFor([&] {
    if (!WaitReadable(c, 1000)) return false;
    char b;
    closed = testing::TestRecv(c, &b, 1) == 0;
    return true;
  });
  EXPECT_TRUE(closed);
  testing::TestCloseSocket(c);
}

TEST(SrvSocket, DisconnectRightAfterTheHandOverCloses) {
  const std::uint16_t port = testing::FreeLoopbackPort();
  TSrvSocket server;
  std::vector<std::unique_ptr<TMySocket>> kept;
  int events = 0;
  server.OnClientConnect = [&](TObject*, std::unique_ptr<TMySocket> s) {
    s->OnConnect = [&](TObject*) { ++events; };
    s->OnDisconnect = [&](TObject*) { ++events; };
    s->OnDataSent = [&](TObject*) { ++events; };
    s->Disconnect();  // before its thread may have set Connected
    kept.push_back(std::move(s));
  };
  server.Listen(port);
  ASSERT_TRUE(server.Listening);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const int c = ConnectTo(port);
    ASSERT_GE(c, 0);
    bool closed = false;
    WaitFor([&] {
      if (!WaitReadable(c, 0)) return false;
      char b;
      closed = testing::TestRecv(c, &b, 1) == 0;
      return true;
    });
    EXPECT_TRUE(closed) << "the connection was closed";
    testing::TestCloseSocket(c);
  }
  testing::Settle(100);
  EXPECT_EQ(kept.size(), 3u);
  EXPECT_EQ(events, 0) << "nothing follows a Disconnect";
}

#ifndef _WIN32
// (Winsock cannot shut a listening socket down, the one way to make its
// accept fail from outside.)
TEST(SrvSocket, FailedAcceptStopsTheServerWithCode21) {
  TSrvSocket server;
  std::vector<std::string> errors;
  TObject* sender = nullptr;
  bool offMain = false;
  server.OnError = [&](TObject* s, TErrorType type, const std::string& text) {
    if (!IsMainThread()) offMain = true;
    EXPECT_EQ(type, ERR_SOCKET);
    sender = s;
    errors.push_back(text);
  };
  server.Server->ErrorLanguage = LANG_RU;
  server.Listen(0);
  ASSERT_TRUE(server.Listening);
  // Shutting the listening socket down under the server makes its next
  // accept fail for good (not a vanished client).
  ASSERT_EQ(::shutdown(server.Server->Handle, testing::kTestShutdownBoth), 0);
  ASSERT_TRUE(WaitFor([&] { return !errors.empty(); }));
  testing::Settle(100);
  EXPECT_EQ(errors, std::vector<std::string>{ErrorText(LANG_RU, ERRCODE_ACCEPT)});
  EXPECT_EQ(sender, server.Server);
  EXPECT_EQ(server.Server->Handle, INVALID_SOCKET_HANDLE) << "stopped before the event";
  EXPECT_FALSE(offMain);
}
#endif

}  // namespace
}  // namespace kestrava
