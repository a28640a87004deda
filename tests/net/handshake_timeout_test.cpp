// A proxy that goes silent in the middle of its handshake: the socket gives
// up after the handshake's time limit with the "Connection timed out" text
// and OnConnectError, whatever the proxy kind and wherever it stopped; a
// handshake that completes is never cut by the limit afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#include "toolkit/ICQLang.h"
#include "net/ICQSock.h"
#include "net/net_fixture.h"
#include "net/scripted_peer.h"

namespace kestrava {
namespace {

using testing::Bytes;
using testing::PeerConn;
using testing::ScriptedPeer;
using testing::SocketEvents;
using testing::WaitFor;

// Short, so the tests run quickly; the tests wait far longer for the event.
constexpr std::uint32_t kLimitMs = 300;

enum class Kind { Socks4, Socks5, HttpConnect };

std::unique_ptr<TEventSocket> MakeProxySocket(Kind kind) {
  switch (kind) {
    case Kind::Socks4: return std::make_unique<TSOCKS4Socket>();
    case Kind::Socks5: return std::make_unique<TSOCKS5Socket>();
    case Kind::HttpConnect: return std::make_unique<THTTPSSocket>();
  }
  return nullptr;
}

struct SilentCase {
  const char* name;
  Kind kind;
  std::function<void(PeerConn&)> proxy;  // what it does before it goes silent
};

void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class SilentProxy : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentProxy, TimesOutWithOneConnectError) {
  const SilentCase& c = GetParam();
  ScriptedPeer proxy([&](PeerConn& conn) {
    c.proxy(conn);
    conn.ReadUntilClose(20000);  // silent until the socket gives up
  });
  SocketEvents ev;
  std::unique_ptr<TEventSocket> s = MakeProxySocket(c.kind);
  s->Host = "127.0.0.1";
  s->Port = proxy.Port();
  s->DestHost = "10.1.2.3";
  s->DestPort = 5190;
  s->HandshakeTimeoutMs = kLimitMs;
  s->ErrorLanguage = LANG_DE;
  ev.Wire(*s);
  s->Connect();
  ASSERT_TRUE(WaitFor([&] { return ev.Has("connecterror"); }, 15000));
  testing::Settle(100);
  EXPECT_EQ(ev.Count("connecterror"), 1);
  EXPECT_FALSE(ev.Has("connect"));
  EXPECT_FALSE(ev.Has("error"));
  EXPECT_EQ(s->ErrorMsg, ErrorText(LANG_DE, ERRCODE_TIMEOUT));
  EXPECT_FALSE(s->Active);
  EXPECT_FALSE(ev.offMain);
  s.reset();
  EXPECT_TRUE(proxy.WaitDone());
}

INSTANTIATE_TEST_SUITE_P(Cases, SilentProxy,
                         ::testing::Values(SilentCase{"Socks4SaysNothing", Kind::Socks4,
                                                      [](PeerConn& c) { c.Read(9); }},
                                           SilentCase{"Socks4StopsMidReply", Kind::Socks4,
                                                      [](PeerConn& c) {
                                                        c.Read(9);
                                                        c.Write(Bytes({0, 90, 0}));
                                                      }},
                                           SilentCase{"Socks5AfterTheMethodReply", Kind::Socks5,
                                                      [](PeerConn& c) {
                                                        c.Read(3);
                                                        c.Write(Bytes({5, 0}));
                                                        c.Read(10);
                                                      }},
                                           SilentCase{"HttpConnectMidHeader", Kind::HttpConnect,
                                                      [](PeerConn& c) {
                                                        c.ReadHeader();
                                                        c.Write("HTTP/1.0 200 Connection est");
                                                      }}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(HandshakeTimeout, ACompletedHandshakeIsNotCutLater) {
  ScriptedPeer proxy([](PeerConn& conn) {
    conn.Read(3);
    conn.Write(Bytes({5, 0}));
    conn.Read(10);
    conn.Write(Bytes({5, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
    conn.ReadUntilClose(20000);  // the connection then stays quiet
  });
  SocketEvents ev;
  TSOCKS5Socket s;
  s.Host = "127.0.0.1";
  s.Port = proxy.Port();
  s.DestHost = "10.1.2.3";
  s.DestPort = 5190;
  s.HandshakeTimeoutMs = kLimitMs;
  ev.Wire(s);
  s.Connect();
  ASSERT_TRUE(WaitFor([&] { return ev.Has("connect"); }));
  testing::Settle(static_cast<int>(kLimitMs) * 4);
  EXPECT_FALSE(ev.Has("connecterror"));
  EXPECT_TRUE(s.Active);
  EXPECT_TRUE(s.ErrorMsg.empty());
  s.Disconnect();
  EXPECT_TRUE(proxy.WaitDone());
}

}  // namespace
}  // namespace kestrava
