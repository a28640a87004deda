// The proxy sockets against real proxies started on free loopback ports:
// danted (SOCKS4, 4A, 5), microsocks (SOCKS5 with user name and password)
// and tinyproxy (CONNECT with Basic authorisation, plain GET and POST). A
// scripted echo or HTTP server of our own stands behind each proxy, so the
// tests prove that bytes cross unchanged both ways after the handshake.
#include <gtest/gtest.h>

#include <memory>

#include "toolkit/ICQLang.h"
#include "net/ICQSock.h"
#include "net/net_fixture.h"
#include "net/scripted_peer.h"
#include "support/held_port.h"
#include "support/peers.h"
#include "support/proxy_peers.h"

namespace kestrava {
namespace {

using testing::EchoScript;
using testing::PeerConn;
using testing::ScriptedPeer;
using testing::SocketEvents;
using testing::WaitFor;

// Four rounds of every byte value from 0 to 255, 1,024 bytes in all, so any byte a proxy alters or
// drops shows in the comparison.
std::string AllBytes() {
  std::string out;
  for (int round = 0; round < 4; ++round) {
    for (int b = 0; b < 256; ++b) out.push_back(static_cast<char>(b));
  }
  return out;
}

using Proxy = testing::RealProxy;
using testing::StartDanted;
using testing::StartMicrosocks;
using testing::StartTinyproxy;

// Connects `s` (already addressed) and sends AllBytes() once the way is
// open; true when the echo came back whole.
void ExpectEchoThrough(TEventSocket& s, SocketEvents& ev, bool tunnel) {
  const std::string payload = AllBytes();
  s.Connect();
  // A tunnel counts as open only once ProxyReady is set. The SOCKS sockets wait for the connect
  // event instead. On time-out the event log and ErrorMsg go into the failure text.
  ASSERT_TRUE(WaitFor([&] { return tunnel ? s.ProxyReady : ev.Has("connect"); }))
      << "events: " << ::testing::PrintToString(ev.log) << " error: " << s.ErrorMsg;
  s.SendData(payload.data(), static_cast<std::uint32_t>(payload.size()));
  // The echo may come back in any number of blocks, so the wait is on the total size, and then all
  // the bytes are compared at once.
  ASSERT_TRUE(WaitFor([&] { return ev.received.size() >= payload.size(); }));
  EXPECT_EQ(ev.received, payload);
  EXPECT_FALSE(ev.offMain);
  EXPECT_FALSE(ev.Has("error"));
}

// Points Host and Port at the proxy and DestHost and DestPort at the target, both on loopback. The
// recorder is wired before any Connect.
template <typename Socket>
std::unique_ptr<Socket> Addressed(std::uint16_t proxyPort, std::uint16_t destPort,
                                  SocketEvents& ev) {
  auto s = std::make_unique<Socket>();
  s->Host = "127.0.0.1";
  s->Port = proxyPort;
  s->DestHost = "127.0.0.1";
  s->DestPort = destPort;
  ev.Wire(*s);
  return s;
}

TEST(RealDanted, Socks4AndSocks5CarryBytesBothWays) {
  KESTRAVA_REQUIRE_PEER(danted, "danted");
  // Not serial: each connection gets its own thread, so one echo session cannot hold up another.
  ScriptedPeer echo(EchoScript, /*serial=*/false);
  Proxy proxy;
  ASSERT_TRUE(StartDanted(proxy, danted));
  {
    // Each socket has its own recorder, so events of the first cannot satisfy the waits of the
    // second.
    SocketEvents ev;
    auto s = Addressed<TSOCKS4Socket>(proxy.port, echo.Port(), ev);
    ExpectEchoThrough(*s, ev, false);
  }
  {
    SocketEvents ev;
    auto s = Addressed<TSOCKS5Socket>(proxy.port, echo.Port(), ev);
    ExpectEchoThrough(*s, ev, false);
  }
}

TEST(RealDanted, RefusesSocks4AWithResult91) {
  KESTRAVA_REQUIRE_PEER(danted, "danted");
  ScriptedPeer echo(EchoScript, /*serial=*/false);
  Proxy proxy;
  ASSERT_TRUE(StartDanted(proxy, danted));
  SocketEvents ev;
  auto s = Addressed<TSOCKS4Socket>(proxy.port, echo.Port(), ev);
  s->DestHost = "localhost";
  // With ProxyResolve and a name, the destination goes as a name for the proxy to resolve. The
  // refusal must arrive as connecterror carrying the SOCKS4 connect text, with no connect event.
  s->ProxyResolve = true;
  s->Connect();
  ASSERT_TRUE(WaitFor([&] { return ev.Has("connecterror"); }));
  EXPECT_EQ(s->ErrorMsg, ErrorText(LANG_EN, ERRCODE_SOCKS4_CONNECT));
  EXPECT_FALSE(ev.Has("connect"));
}

TEST(RealMicrosocks, UserNameAndPassword) {
  KESTRAVA_REQUIRE_PEER(microsocks, "microsocks");
  ScriptedPeer echo(EchoScript, /*serial=*/false);
  Proxy proxy;
  ASSERT_TRUE(StartMicrosocks(proxy, microsocks));
  {
    SCOPED_TRACE("good password, name resolved by the proxy");
    SocketEvents ev;
    auto s = Addressed<TSOCKS5Socket>(proxy.port, echo.Port(), ev);
    s->ProxyAuth = true;
    s->ProxyResolve = true;
    s->DestHost = "localhost";
    s->ProxyUserID = "kuser";
    s->ProxyPass = "kpass";
    ExpectEchoThrough(*s, ev, false);
  }
  // Each refusal must end in connecterror with the English text of its code and no connect event.
  struct Refusal {
    const char* name;
    bool auth;
    const char* pass;
    int code;
  };
  for (const Refusal& r :
       {Refusal{"wrong password", true, "wrong", ERRCODE_SOCKS5_AUTH},
        Refusal{"no authentication offered", false, "", ERRCODE_SOCKS5_METHOD}}) {
    SCOPED_TRACE(r.name);
    SocketEvents ev;
    auto s = Addressed<TSOCKS5Socket>(proxy.port, echo.Port(), ev);
    s->ProxyAuth = r.auth;
    s->ProxyUserID = "kuser";
    s->ProxyPass = r.pass;
    s->Connect();
    ASSERT_TRUE(WaitFor([&] { return ev.Has("connecterror"); }));
    EXPECT_EQ(s->ErrorMsg, ErrorText(LANG_EN, r.code));
    EXPECT_FALSE(ev.Has("connect"));
  }
}

TEST(RealTinyproxy, ConnectTunnelWithBasicAuthorisation) {
  KESTRAVA_REQUIRE_PEER(tinyproxy, "tinyproxy");
  ScriptedPeer echo(EchoScript, /*serial=*/false);
  Proxy proxy;
  // The echo port is passed to the proxy's start. The "port not allowed" row below sends to a
  // different port and expects 403.
  ASSERT_TRUE(StartTinyproxy(proxy, tinyproxy, {echo.Port()}));
  {
    SocketEvents ev;
    auto s = Addressed<THTTPSSocket>(proxy.port, echo.Port(), ev);
    s->ProxyAuth = true;
    s->ProxyUserID = "kuser";
    s->ProxyPass = "kpass";
    ExpectEchoThrough(*s, ev, true);
  }
  struct Refusal {
    const char* name;
    bool auth;
    const char* pass;
    bool otherPort;
    const char* status;
  };
  // The error text is this prefix, then the status code and a space. Comparing prefix.size() + 4
  // characters checks only the code, as in "407 ".
  const std::string prefix = ErrorText(LANG_EN, ERRCODE_HTTP_STATUS);
  for (const Refusal& r : {Refusal{"no credentials", false, "", false, "407 "},
                           Refusal{"wrong password", true, "bad", false, "401 "},
                           Refusal{"port not allowed", true, "kpass", true, "403 "}}) {
    SCOPED_TRACE(r.name);
    SocketEvents ev;
    auto s = Addressed<THTTPSSocket>(proxy.port, echo.Port(), ev);
    // Gives the row that needs it a destination port other than the echo port.
    const testing::HeldLoopbackPort notAllowed;
    if (r.otherPort) s->DestPort = notAllowed.Port();
    s->ProxyAuth = r.auth;
    s->ProxyUserID = "kuser";
    s->ProxyPass = r.pass;
    s->Connect();
    // These refusals arrive as an error event, not connecterror, and ProxyReady must stay false.
    ASSERT_TRUE(WaitFor([&] { return ev.Has("error"); }));
    EXPECT_EQ(ev.errorText.substr(0, prefix.size() + 4), prefix + r.status) << ev.errorText;
    EXPECT_FALSE(s->ProxyReady);
  }
}

TEST(RealTinyproxy, PlainGetAndPostDeliverTheBodyOnce) {
  KESTRAVA_REQUIRE_PEER(tinyproxy, "tinyproxy");
  // A small HTTP server: answers GET with a fixed body and POST with the
  // body it got.
  ScriptedPeer web(
      [](PeerConn& c) {
        const std::string header = c.ReadHeader();
        std::string body = "hello from the server";
        // For POST, the number after "Content-Length: " (16 characters) is the size of the body to
        // read and send back. GET keeps the fixed body.
        const auto at = header.find("Content-Length: ");
        if (header.rfind("POST", 0) == 0 && at != std::string::npos) {
          body = c.Read(std::stoul(header.substr(at + 16)));
        }
        c.Write("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
        // Keeps the connection open for up to 2 s after replying, or until the other side closes.
        c.ReadUntilClose(2000);
      },
      /*serial=*/false);
  Proxy proxy;
  ASSERT_TRUE(StartTinyproxy(proxy, tinyproxy, {web.Port()}));
  const std::string url = "http://127.0.0.1:" + std::to_string(web.Port());
  // Both requests carry this header as written.
  const std::string auth = "Proxy-Authorization: Basic a3VzZXI6a3Bhc3M=\r\n";
  std::string postBody = AllBytes();
  struct Exchange {
    std::string request;
    std::string body;
  };
  for (const Exchange& x :
       {Exchange{"GET " + url + "/hello HTTP/1.0\r\n" + auth + "\r\n", "hello from the server"},
        Exchange{"POST " + url + "/data?sid=1&seq=2 HTTP/1.0\r\n" + auth +
                     "Content-Length: " + std::to_string(postBody.size()) + "\r\n\r\n" + postBody,
                 postBody}}) {
    SocketEvents ev;
    auto s = Addressed<THTTPSocket>(proxy.port, web.Port(), ev);
    // Wiring again adds the extra callback, so the request is sent only once the connect event has
    // come.
    ev.Wire(*s, [&](const std::string& what) {
      if (what == "connect") s->SendStr(x.request);
    });
    s->Connect();
    ASSERT_TRUE(WaitFor([&] { return ev.Has("receive") || ev.Has("error"); })) << s->ErrorMsg;
    // Any second block has time to arrive, so the checks below show the body came exactly once, in
    // one block.
    testing::Settle(100);
    EXPECT_EQ(ev.blocks.size(), 1u);
    EXPECT_EQ(ev.received, x.body);
    EXPECT_FALSE(ev.offMain);
  }
}

}  // namespace
}  // namespace kestrava
