// Full logins through every route: the scripted HTTP gateway (directly and
// behind a real tinyproxy with Basic authorisation), SOCKS5 with user name
// and password (microsocks), SOCKS4 (danted) and an HTTPS CONNECT tunnel
// (tinyproxy). After each login a message goes out and one comes in, so the
// route is proven both ways.
#include <gtest/gtest.h>

#include <algorithm>

#include "icq/client_fixture.h"
#include "sim/GatewayServer.h"
#include "support/held_port.h"
#include "support/peers.h"
#include "support/proxy_peers.h"

namespace kestrava::testing {
namespace {

using Proxy = RealProxy;

class ProxyLoginTest : public ClientFixture {
 protected:
  void Route(TProxyType type, std::uint16_t port, bool auth, bool resolve) {
    client.SetProxyType(type);
    client.SetProxyHost("127.0.0.1");
    client.SetProxyPort(port);
    client.SetProxyAuth(auth);
    client.SetProxyUserID("kuser");
    client.SetProxyPass("kpass");
    client.SetProxyResolve(resolve);
  }

  // Signs on, sends one message and receives one. Through the gateway the
  // good-bye to the login server may still sit in the outgoing queue when
  // the link reopens (which empties the queue), so one number may be missing
  // on the wire.
  void LoginAndTalk(bool goodbyeMayStayQueued = false) {
    client.SetConnectionTimeout(60);
    client.SignOn(0, false);
    ASSERT_TRUE(WaitFor([&] { return client.SignedOn(); }, 30000)) << ::testing::PrintToString(log);
    ASSERT_TRUE(WaitFor(
        [&] {
          auto f = server.FramesOf(OscarRole::Session);
          return !f.empty() && f.back().IsSnac(0x0001, 0x0002);
        },
        30000));
    client.SendText(42, "ping");
    ASSERT_TRUE(WaitFor(
        [&] {
          auto f = server.FramesOf(OscarRole::Session);
          return !f.empty() && f.back().IsSnac(0x0004, 0x0006);
        },
        30000));
    Deliver(IncomingPlainMessage("42", FromText("pong")));
    WaitLog("msg 42 pong");
    EXPECT_EQ(log.front(), "login signedOn=1");
    // Sequence numbers run on across the two connections, whatever the route.
    auto login = server.FramesOf(OscarRole::Login);
    auto session = server.FramesOf(OscarRole::Session);
    ASSERT_FALSE(login.empty());
    ASSERT_FALSE(session.empty());
    const std::uint16_t gap = static_cast<std::uint16_t>(session.front().seq - login.back().seq);
    if (goodbyeMayStayQueued) EXPECT_TRUE(gap == 1 || gap == 2) << gap;
    else EXPECT_EQ(gap, 1);
  }
};

TEST_F(ProxyLoginTest, HttpGatewayDirect) {
  GatewayServer gateway;
  ASSERT_TRUE(gateway.Start());
  Route(P_HTTP, gateway.Port(), false, false);
  client.SetGatewayHost(gateway.HostName());
  LoginAndTalk(true);

  auto requests = gateway.Requests();
  ASSERT_GE(requests.size(), 4u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "http://" + gateway.HostName() + "/hello");
  EXPECT_FALSE(requests[0].HasHeader("content-length"));
  EXPECT_FALSE(requests[0].HasHeader("Proxy-Authorization"));
  EXPECT_TRUE(requests[0].HasHeader("host: " + gateway.HostName()));
  // Per session: the login data goes in the POST with seq 1, frames from seq 2 on.
  std::map<std::string, std::vector<int>> seqs;
  std::size_t mostFramesInOnePost = 0;
  for (const auto& r : requests) {
    if (r.path != "/data") continue;
    EXPECT_TRUE(r.HasHeader("content-length: " + std::to_string(r.body.size())));
    seqs[r.query.at("sid")].push_back(std::stoi(r.query.at("seq")));
    if (r.query.at("seq") == "1") {
      ASSERT_GE(r.body.size(), 14u);
      EXPECT_EQ(r.body[5], 3);  // login data
    } else {
      EXPECT_EQ(r.body[5], 5);  // FLAP data
      // One header for all the frames queued meanwhile; they arrive whole.
      EXPECT_EQ(static_cast<std::size_t>(r.body[0] << 8 | r.body[1]), r.body.size() - 2);
      std::size_t pos = 14, frames = 0;
      while (pos + 6 <= r.body.size()) {
        EXPECT_EQ(r.body[pos], 0x2A);
        pos += 6 + static_cast<std::size_t>(r.body[pos + 4] << 8 | r.body[pos + 5]);
        ++frames;
      }
      EXPECT_EQ(pos, r.body.size());
      mostFramesInOnePost = std::max(mostFramesInOnePost, frames);
    }
  }
  // The seven answers to the rate information leave while a POST is under way.
  EXPECT_GE(mostFramesInOnePost, 2u);
  ASSERT_EQ(seqs.size(), 2u);  // the login server's session, then the session server's
  for (const auto& [sid, list] : seqs) {
    for (std::size_t i = 0; i < list.size(); ++i)
      EXPECT_EQ(list[i], static_cast<int>(i + 1)) << sid;
  }
  client.SignOff();
}

// The gateway loses its ICQ connection: its next monitor answer is a close
// packet, which ends the session with the proxy error and makes no further
// request.
TEST_F(ProxyLoginTest, HttpGatewayClosePacketEndsTheSession) {
  GatewayServer gateway;
  ASSERT_TRUE(gateway.Start());
  Route(P_HTTP, gateway.Port(), false, false);
  client.SetGatewayHost(gateway.HostName());
  client.SignOn(0, false);
  ASSERT_TRUE(WaitFor([&] { return client.SignedOn(); }, 30000)) << ::testing::PrintToString(log);
  // Every login frame has reached the server, so no POST is under way.
  ASSERT_TRUE(WaitFor(
      [&] {
        auto f = server.FramesOf(OscarRole::Session);
        return !f.empty() && f.back().IsSnac(0x0001, 0x0002);
      },
      30000));
  Settle();
  log.clear();
  gateway.CloseSessions();
  ASSERT_TRUE(WaitFor([&] { return log.size() >= 2; }, 30000));
  const std::string text = "Could not initialize connection through HTTP proxy, please retry";
  EXPECT_EQ(log, (std::vector<std::string>{"error 3 " + text, "failed last=" + text}));
  EXPECT_FALSE(client.SignedOn());
  const std::size_t requests = gateway.Requests().size();
  Settle(1500);  // longer than a quiet monitor poll
  EXPECT_EQ(gateway.Requests().size(), requests);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(ProxyLoginTest, HttpGatewayBehindTinyproxyWithBasicAuth) {
  KESTRAVA_REQUIRE_PEER(tinyproxy, "tinyproxy");
  GatewayServer gateway;
  ASSERT_TRUE(gateway.Start());
  Proxy proxy;
  ASSERT_TRUE(StartTinyproxy(proxy, tinyproxy, {}));
  Route(P_HTTP, proxy.port, true, true);
  client.SetGatewayHost(gateway.HostName());
  LoginAndTalk(true);
  client.SignOff();
}

TEST_F(ProxyLoginTest, HttpGatewayWithWrongProxyPasswordReportsTheStatus) {
  KESTRAVA_REQUIRE_PEER(tinyproxy, "tinyproxy");
  GatewayServer gateway;
  ASSERT_TRUE(gateway.Start());
  Proxy proxy;
  ASSERT_TRUE(StartTinyproxy(proxy, tinyproxy, {}));
  Route(P_HTTP, proxy.port, true, true);
  client.SetProxyPass("wrong");
  client.SetGatewayHost(gateway.HostName());
  client.SignOn(0, false);
  ASSERT_TRUE(WaitFor([&] { return log.size() >= 2; }, 30000));
  // tinyproxy refuses with 401 or 407, depending on its version.
  EXPECT_EQ(log[0].rfind("error 0 Http proxy returned invalid status: 40", 0), 0u) << log[0];
  EXPECT_EQ(log[1], "failed last=" + log[0].substr(8));
}

TEST_F(ProxyLoginTest, Socks5WithUserNameAndPassword) {
  KESTRAVA_REQUIRE_PEER(microsocks, "microsocks");
  Proxy proxy;
  ASSERT_TRUE(StartMicrosocks(proxy, microsocks));
  Route(P_SOCKS5, proxy.port, true, true);
  LoginAndTalk();
  client.SignOff();
}

TEST_F(ProxyLoginTest, Socks4) {
  KESTRAVA_REQUIRE_PEER(danted, "danted");
  Proxy proxy;
  ASSERT_TRUE(StartDanted(proxy, danted));
  Route(P_SOCKS4, proxy.port, false, false);
  LoginAndTalk();
  client.SignOff();
}

// The direct-connection block (TLV 0x000C) of the session's full status,
// as the server received it; its length is -1 when the frame has none.
int StatusBlockLength(const std::vector<OscarFrame>& session) {
  for (const OscarFrame& f : session) {
    if (!f.IsSnac(0x0001, 0x001E)) continue;
    const Bytes body = f.SnacBody();
    for (std::size_t pos = 0; pos + 4 <= body.size();) {
      const int type = body[pos] << 8 | body[pos + 1];
      const int len = body[pos + 2] << 8 | body[pos + 3];
      if (type == 0x000C) return len;
      pos += 4 + static_cast<std::size_t>(len);
    }
  }
  return -1;
}

TEST_F(ProxyLoginTest, HttpsConnectTunnel) {
  KESTRAVA_REQUIRE_PEER(tinyproxy, "tinyproxy");
  Proxy proxy;
  ASSERT_TRUE(StartTinyproxy(proxy, tinyproxy, {server.LoginPort(), server.SessionPort()}));
  Route(P_HTTPS, proxy.port, true, false);
  LoginAndTalk();
  // Servers read the block by its fixed layout: 37 bytes, connection type
  // 0x01 (behind a proxy, no direct connections) after address and port.
  auto session = server.FramesOf(OscarRole::Session);
  EXPECT_EQ(StatusBlockLength(session), 37);
  client.SignOff();
}

// As the bot connects: the proxy is asked to resolve names.
TEST_F(ProxyLoginTest, HttpsConnectTunnelResolvedByTheProxyKeepsTheSessionUp) {
  KESTRAVA_REQUIRE_PEER(tinyproxy, "tinyproxy");
  Proxy proxy;
  ASSERT_TRUE(StartTinyproxy(proxy, tinyproxy, {server.LoginPort(), server.SessionPort()}));
  Route(P_HTTPS, proxy.port, true, true);
  LoginAndTalk();
  EXPECT_EQ(StatusBlockLength(server.FramesOf(OscarRole::Session)), 37);
  Settle(300);
  EXPECT_TRUE(client.SignedOn());
  EXPECT_TRUE(server.IsOpen(SessionConn()));
  client.SignOff();
}

// The bot always asks the proxy to resolve; a dotted destination still goes
// out in the plain SOCKS4 form, which danted accepts.
TEST_F(ProxyLoginTest, Socks4ByAddressWithProxyResolving) {
  KESTRAVA_REQUIRE_PEER(danted, "danted");
  Proxy proxy;
  ASSERT_TRUE(StartDanted(proxy, danted));
  Route(P_SOCKS4, proxy.port, false, true);
  LoginAndTalk();
  EXPECT_EQ(StatusBlockLength(server.FramesOf(OscarRole::Session)), 37);
  client.SignOff();
}

// A name: danted refuses the 4A form with 91; the client resolves the name
// itself, says so, and gets through in the plain form.
TEST_F(ProxyLoginTest, Socks4ByNameFallsBackToThePlainForm) {
  KESTRAVA_REQUIRE_PEER(danted, "danted");
  Proxy proxy;
  ASSERT_TRUE(StartDanted(proxy, danted));
  Route(P_SOCKS4, proxy.port, false, true);
  client.SetICQServer("localhost");
  client.SetConnectionTimeout(60);
  client.SignOn(0, false);
  ASSERT_TRUE(WaitFor([&] { return client.SignedOn(); }, 30000)) << ::testing::PrintToString(log);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().rfind("error 2 SOCKS4 server refused to resolve localhost", 0), 0u)
      << log.front();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& e) { return e.rfind("error", 0) == 0; }),
            1);
  client.SignOff();
}

// A refusal by the proxy reaches OnConnectionFailed with its reason.
TEST_F(ProxyLoginTest, Socks4RefusalSaysWhy) {
  KESTRAVA_REQUIRE_PEER(danted, "danted");
  Proxy proxy;
  ASSERT_TRUE(StartDanted(proxy, danted));
  Route(P_SOCKS4, proxy.port, false, true);
  const HeldLoopbackPort nobodyListens;
  client.SetICQPort(nobodyListens.Port());
  client.SignOn(0, false);
  ASSERT_TRUE(WaitFor(
      [&] { return LogHas("failed last=SOCKS4 server cannot connect to remote server"); }, 30000))
      << ::testing::PrintToString(log);
  EXPECT_EQ(log.front(), "error 3 SOCKS4 server cannot connect to remote server");
}

}  // namespace
}  // namespace kestrava::testing
