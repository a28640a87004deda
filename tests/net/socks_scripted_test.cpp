// SOCKS4/4A and SOCKS5 handshakes against a scripted proxy: the exact
// request bytes, replies split anywhere or glued to the first data,
// refusals at every stage, a proxy that closes mid-handshake, bound
// addresses of every type, and texts too long for their fields.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <mutex>

#include "toolkit/ICQLang.h"
#include "net/ICQSock.h"
#include "net/net_fixture.h"
#include "net/scripted_peer.h"

namespace kestrava {
namespace {

using testing::Bytes;
using testing::PeerConn;
using testing::PortBytes;
using testing::ScriptedPeer;
using testing::SocketEvents;
using testing::WaitFor;

// 5190 is 0x1446, so every expected request carries it as the bytes 0x14 0x46, high byte first.
constexpr std::uint16_t kDestPort = 5190;

// Proxy fields every case starts from; a case changes what it tests.
template <typename Socket>
std::unique_ptr<Socket> MakeSocks(std::uint16_t proxyPort, SocketEvents& ev) {
  auto s = std::make_unique<Socket>();
  s->Host = "127.0.0.1";
  s->Port = proxyPort;
  s->DestHost = "10.1.2.3";
  s->DestPort = kDestPort;
  ev.Wire(*s);
  return s;
}

// What the scripted proxy read, guarded for the test thread.
struct Seen {
  // The proxy script runs on the peer's own thread, so parts is touched only under m. Get returns
  // a copy.
  std::mutex m;
  std::vector<std::string> parts;
  void Add(const std::string& s) {
    std::lock_guard lock(m);
    parts.push_back(s);
  }
  std::vector<std::string> Get() {
    std::lock_guard lock(m);
    return parts;
  }
};

// --- SOCKS4 --------------------------------------------------------------------

struct Socks4RequestCase {
  // destHost, resolve, auth and user become the socket's fields. expected is the full request,
  // read by the proxy as one piece.
  const char* name;
  std::string destHost;
  bool resolve;
  bool auth;
  std::string user;
  std::string expected;  // the whole request, 4A name block included
};

// Cases print as their names.
void PrintTo(const Socks4RequestCase& c, std::ostream* os) { *os << c.name; }

class Socks4Request : public ::testing::TestWithParam<Socks4RequestCase> {};

// The proxy reads exactly expected.size() bytes, so a wrong request shows in the compared text. It
// then grants with result 90 and waits for the close.
TEST_P(Socks4Request, SendsExactBytesAndOpensOnResult90) {
  const Socks4RequestCase& c = GetParam();
  Seen seen;
  ScriptedPeer proxy([&](PeerConn& conn) {
    seen.Add(conn.Read(c.expected.size(), 5000));
    conn.Write(Bytes({0, 90, 0, 0, 0, 0, 0, 0}));
    conn.ReadUntilClose(5000);
  });
  SocketEvents ev;
  auto s = MakeSocks<TSOCKS4Socket>(proxy.Port(), ev);
  s->DestHost = c.destHost;
  s->ProxyResolve = c.resolve;
  s->ProxyAuth = c.auth;
  s->ProxyUserID = c.user;
  s->Connect();
  ASSERT_TRUE(WaitFor([&] { return ev.Has("connect"); }));
  EXPECT_TRUE(s->ProxyReady);
  // Destroying the socket closes the connection, which ends ReadUntilClose. WaitDone then returns,
  // and seen is complete.
  s.reset();
  ASSERT_TRUE(proxy.WaitDone());
  EXPECT_EQ(seen.Get(), std::vector<std::string>{c.expected});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Socks4Request,
    ::testing::Values(
        Socks4RequestCase{"ByAddress", "10.1.2.3", false, false, "",
                          Bytes({4, 1, 0x14, 0x46, 10, 1, 2, 3, 0})},
        Socks4RequestCase{"UserIdOnlyWithAuth", "10.1.2.3", false, false, "bob",
                          Bytes({4, 1, 0x14, 0x46, 10, 1, 2, 3, 0})},
        Socks4RequestCase{"WithUserId", "10.1.2.3", false, true, "bob",
                          Bytes({4, 1, 0x14, 0x46, 10, 1, 2, 3}) + "bob" + Bytes({0})},
        Socks4RequestCase{"UnresolvableCarriesAllOnes", "no-such-host.invalid", false, false, "",
                          Bytes({4, 1, 0x14, 0x46, 255, 255, 255, 255, 0})},
        Socks4RequestCase{"ProxyResolves", "icq.example", true, false, "",
                          Bytes({4, 1, 0x14, 0x46, 0, 0, 0, 1, 0}) + "icq.example" + Bytes({0})},
        // An address needs no resolving: the plain form, which 4-only servers take.
        Socks4RequestCase{"ProxyResolvesButDottedGoesPlain", "10.1.2.3", true, false, "",
                          Bytes({4, 1, 0x14, 0x46, 10, 1, 2, 3, 0})}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Socks4Scripted, ReplyAnyHowSplitAndDataBehindIt) {
  struct Case {
    const char* name;
    std::function<void(PeerConn&)> reply;
    std::string data;  // expected at OnReceive
  };
  // The 8-byte reply carries a nonzero bound port and address, which must be consumed and not
  // delivered.
  const std::string reply = Bytes({0, 90, 1, 2, 3, 4, 5, 6});
  const std::string first(20, 'D');
  const std::vector<Case> cases = {
      {"ThreeThenFive",
       [&](PeerConn& c) {
         c.Write(reply.substr(0, 3));
         // The one-byte read waits up to 100 for data that never comes, which puts a pause between
         // the two parts of the reply.
         c.Read(1, 100);
         c.Write(reply.substr(3));
       },
       ""},
      {"ByteByByte", [&](PeerConn& c) { c.WriteSlowly(reply); }, ""},
      {"ReplyAndDataInOneBlock", [&](PeerConn& c) { c.Write(reply + first); }, first},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    ScriptedPeer proxy([&](PeerConn& c) {
      // The 9 bytes are the request: an 8-byte header plus the zero that ends the empty user id.
      c.Read(9, 5000);
      cs.reply(c);
      c.ReadUntilClose(3000);
    });
    SocketEvents ev;
    auto s = MakeSocks<TSOCKS4Socket>(proxy.Port(), ev);
    s->Connect();
    ASSERT_TRUE(WaitFor([&] { return ev.Has("connect"); }));
    testing::Settle(100);
    // A split reply must give connect and no receive. Data glued behind the reply must arrive as
    // one block of 20 bytes after connect.
    if (cs.data.empty()) {
      EXPECT_FALSE(ev.Has("receive"));
    } else {
      EXPECT_EQ(ev.blocks, std::vector<std::uint32_t>{20});
      EXPECT_EQ(ev.received, cs.data);
    }
    EXPECT_EQ(ev.Count("connect"), 1);
    EXPECT_FALSE(ev.offMain);
  }
}

// --- Refusals and broken handshakes, both versions --------------------------------

struct RefusalCase {
  // socks5 picks the socket kind, and auth sets the SOCKS5 auth offer. proxy is the script, and
  // event is the single event expected.
  const char* name;
  bool socks5;
  bool auth;
  std::function<void(PeerConn&)> proxy;
  const char* event;  // "connecterror" or "disconnect"
  int code;           // expected ErrorMsg code, 0 when ErrorMsg stays empty
};

// Cases print as their names.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SocksRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SocksRefusal, EndsWithOneEventAndNoConnect) {
  const RefusalCase& c = GetParam();
  ScriptedPeer proxy([&](PeerConn& conn) { c.proxy(conn); });
  SocketEvents ev;
  std::unique_ptr<TEventSocket> s;
  if (c.socks5) {
    auto s5 = MakeSocks<TSOCKS5Socket>(proxy.Port(), ev);
    s5->ProxyAuth = c.auth;
    // With user "us" and password "pwd", the auth request is 1+1+2+1+3 = 8 bytes, the size the
    // AuthRejected script reads.
    s5->ProxyUserID = "us";
    s5->ProxyPass = "pwd";
    s = std::move(s5);
  } else {
    s = MakeSocks<TSOCKS4Socket>(proxy.Port(), ev);
  }
  // German texts check that ErrorMsg follows ErrorLanguage.
  s->ErrorLanguage = LANG_DE;
  s->Connect();
  ASSERT_TRUE(WaitFor([&] { return ev.Has(c.event); }));
  testing::Settle(100);
  EXPECT_FALSE(ev.Has("connect"));
  EXPECT_FALSE(ev.Has("receive"));
  EXPECT_FALSE(ev.Has("error"));
  EXPECT_EQ(ev.Count(c.event), 1);
  // A proxy that closes mid-handshake ends in disconnect with ErrorMsg empty. A refusal sets the
  // text for its code.
  EXPECT_EQ(s->ErrorMsg, c.code ? ErrorText(LANG_DE, c.code) : std::string());
  EXPECT_FALSE(s->Active);
  s.reset();
  EXPECT_TRUE(proxy.WaitDone());
}

// Reads until the socket closes, up to 3000, so the script ends only after the socket lets go.
void Drain(PeerConn& c) { c.ReadUntilClose(3000); }

// Socks4Result91 refuses with result 91, and the 'x' behind the reply must not reach OnReceive.
// Socks4ClosesMidReply sends 3 of the 8 bytes, then closes. The SOCKS5 scripts read the 3-byte
// method request. They then answer with 255 for no method, status 1 after the 8-byte auth request,
// a nonzero reply code, a version other than 5, or address type 9. The last one closes after the
// 10-byte connect request.
INSTANTIATE_TEST_SUITE_P(
    Cases, SocksRefusal,
    ::testing::Values(RefusalCase{"Socks4Result91", false, false,
                                  [](PeerConn& c) {
                                    c.Read(9);
                                    c.Write(Bytes({0, 91, 0, 0, 0, 0, 0, 0, 'x'}));
                                    Drain(c);
                                  },
                                  "connecterror", ERRCODE_SOCKS4_CONNECT},
                      RefusalCase{"Socks4ClosesMidReply", false, false,
                                  [](PeerConn& c) {
                                    c.Read(9);
                                    c.Write(Bytes({0, 90, 0}));
                                    c.Close();
                                  },
                                  "disconnect", 0},
                      RefusalCase{"Socks5NoAcceptableMethod", true, false,
                                  [](PeerConn& c) {
                                    c.Read(3);
                                    c.Write(Bytes({5, 255}));
                                    Drain(c);
                                  },
                                  "connecterror", ERRCODE_SOCKS5_METHOD},
                      RefusalCase{"Socks5AuthRejected", true, true,
                                  [](PeerConn& c) {
                                    c.Read(3);
                                    c.Write(Bytes({5, 2}));
                                    c.Read(8);
                                    c.Write(Bytes({1, 1}));
                                    Drain(c);
                                  },
                                  "connecterror", ERRCODE_SOCKS5_AUTH},
                      RefusalCase{"Socks5ConnectRefused", true, false,
                                  [](PeerConn& c) {
                                    c.Read(3);
                                    c.Write(Bytes({5, 0}));
                                    c.Read(10);
                                    c.Write(Bytes({5, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
                                    Drain(c);
                                  },
                                  "connecterror", ERRCODE_SOCKS5_CONNECT},
                      RefusalCase{"Socks5WrongVersionInReply", true, false,
                                  [](PeerConn& c) {
                                    c.Read(3);
                                    c.Write(Bytes({5, 0}));
                                    c.Read(10);
                                    c.Write(Bytes({4, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
                                    Drain(c);
                                  },
                                  "connecterror", ERRCODE_SOCKS5_CONNECT},
                      RefusalCase{"Socks5UnknownAddressType", true, false,
                                  [](PeerConn& c) {
                                    c.Read(3);
                                    c.Write(Bytes({5, 0}));
                                    c.Read(10);
                                    c.Write(Bytes({5, 0, 0, 9}));
                                    Drain(c);
                                  },
                                  "connecterror", ERRCODE_SOCKS5_CONNECT},
                      RefusalCase{"Socks5ClosesAfterMethod", true, false,
                                  [](PeerConn& c) {
                                    c.Read(3);
                                    c.Write(Bytes({5, 0}));
                                    c.Read(10);
                                    c.Close();
                                  },
                                  "disconnect", 0}),
    [](const auto& param) { return std::string(param.param.name); });

// --- SOCKS5 success paths -------------------------------------------------------

struct Socks5Case {
  // method is 0 for no auth or 2 for user and password. reply is the connect reply that goes out
  // before "FIRST".
  const char* name;
  bool auth;
  bool resolve;
  std::string destHost;
  std::uint8_t method;     // the proxy's choice
  std::string expectAuth;  // auth request expected (empty: none)
  std::string expectConnect;
  std::string reply;  // connect reply, then the first data
};

// Cases print as their names.
void PrintTo(const Socks5Case& c, std::ostream* os) { *os << c.name; }

class Socks5Success : public ::testing::TestWithParam<Socks5Case> {};

// The first three reply bytes come one at a time, then the rest arrives glued to "FIRST". The
// socket must connect once and deliver exactly "FIRST", so every reply byte is consumed, whatever
// the length of the bound address.
TEST_P(Socks5Success, SendsExactRequestsAndDeliversOnlyTheDataAfterTheReply) {
  const Socks5Case& c = GetParam();
  Seen seen;
  ScriptedPeer proxy([&](PeerConn& conn) {
    seen.Add(conn.Read(3));
    conn.Write(Bytes({5, c.method}));
    if (c.method == 2) {
      seen.Add(conn.Read(c.expectAuth.size()));
      conn.Write(Bytes({1, 0}));
    }
    seen.Add(conn.Read(c.expectConnect.size()));
    conn.WriteSlowly(c.reply.substr(0, 3));  // split inside the reply
    conn.Write(c.reply.substr(3) + "FIRST");
    conn.ReadUntilClose(3000);
  });
  SocketEvents ev;
  auto s = MakeSocks<TSOCKS5Socket>(proxy.Port(), ev);
  s->ProxyAuth = c.auth;
  s->ProxyResolve = c.resolve;
  s->DestHost = c.destHost;
  s->ProxyUserID = "ab";
  s->ProxyPass = "cde";
  s->Connect();
  ASSERT_TRUE(WaitFor([&] { return ev.received == "FIRST"; })) << ev.received;
  EXPECT_EQ(ev.Count("connect"), 1);
  EXPECT_EQ(ev.log.back(), "receive");
  s.reset();
  ASSERT_TRUE(proxy.WaitDone());
  // The method request offers 2 when ProxyAuth is set and 0 otherwise. The auth request is
  // expected whenever the proxy chose 2, even if it was not offered.
  std::vector<std::string> expected = {Bytes({5, 1, c.auth ? 2 : 0})};
  if (c.method == 2) expected.push_back(c.expectAuth);
  expected.push_back(c.expectConnect);
  EXPECT_EQ(seen.Get(), expected);
}

// kAuth8 is version 1 with length-prefixed "ab" and "cde", 8 bytes. kConnectByName is type 3,
// length 13, the name and the port: 5 + 13 + 2 = 20. Replies take 10 bytes for IPv4, 5 + 4 + 2 =
// 11 for a name, and 4 + 16 + 2 = 22 for IPv6.
const std::string kAuth8 = Bytes({1, 2}) + "ab" + Bytes({3}) + "cde";
const std::string kConnectByAddress = Bytes({5, 1, 0, 1, 10, 1, 2, 3, 0x14, 0x46});
const std::string kConnectByName =
    Bytes({5, 1, 0, 3, 13}) + "login.icq.com" + Bytes({0x14, 0x46});  // 20 bytes
const std::string kReplyIPv4 = Bytes({5, 0, 0, 1, 9, 9, 9, 9, 0, 80});
const std::string kReplyName = Bytes({5, 0, 0, 3, 4}) + "bind" + Bytes({0, 80});
const std::string kReplyIPv6 = Bytes({5, 0, 0, 4}) + std::string(16, '\x01') + Bytes({0, 80});

INSTANTIATE_TEST_SUITE_P(
    Cases, Socks5Success,
    ::testing::Values(Socks5Case{"NoAuthByAddress", false, false, "10.1.2.3", 0, "",
                                 kConnectByAddress, kReplyIPv4},
                      Socks5Case{"AuthByName", true, true, "login.icq.com", 2, kAuth8,
                                 kConnectByName, kReplyIPv4},
                      Socks5Case{"ProxyAsksAuthUnoffered", false, false, "10.1.2.3", 2, kAuth8,
                                 kConnectByAddress, kReplyIPv4},
                      Socks5Case{"BoundAddressIsAName", false, true, "login.icq.com", 0, "",
                                 kConnectByName, kReplyName},
                      Socks5Case{"BoundAddressIsIPv6", false, false, "10.1.2.3", 0, "",
                                 kConnectByAddress, kReplyIPv6}),
    [](const auto& param) { return std::string(param.param.name); });

// --- Texts too long for their fields ---------------------------------------------

TEST(SocksScripted, TextsTooLongForTheirFieldsFailWithoutBeingSent) {
  // proxyReads counts the bytes the proxy gets before the socket gives up. SOCKS4 gives 0, because
  // the request itself is too long. It is 3 when only the method request went. It is 3 + 5 when
  // the auth request for "u" and "p" also went and the connect request failed.
  struct Case {
    const char* name;
    bool socks5;
    std::string user, pass, dest;
    bool resolve;
    int code;
    std::size_t proxyReads;  // bytes the proxy gets before the failure
  };
  // Each case is one byte past the 256-byte area. SOCKS4 is 8 + 248 + 1 = 257. SOCKS5 auth is 3 +
  // 200 + 54 = 257, and a 256-byte user also overflows its one-byte length. The SOCKS5 name is 5 +
  // 250 + 2 = 257.
  const std::vector<Case> cases = {
      {"Socks4UserId248", false, std::string(248, 'u'), "", "10.1.2.3", false,
       ERRCODE_SOCKS4_CONNECT, 0},
      {"Socks5User256", true, std::string(256, 'u'), "p", "10.1.2.3", false, ERRCODE_SOCKS5_AUTH,
       3},
      {"Socks5Together254", true, std::string(200, 'u'), std::string(54, 'p'), "10.1.2.3", false,
       ERRCODE_SOCKS5_AUTH, 3},
      {"Socks5Name250", true, "u", "p", std::string(250, 'n'), true, ERRCODE_SOCKS5_CONNECT, 3 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex m;
    std::string got;
    // The script answers a SOCKS5 method request with 2, then reads the auth request field by
    // field through its length bytes, so it never waits for bytes that were not sent. A SOCKS4
    // socket sends nothing, so first stays empty.
    ScriptedPeer proxy([&](PeerConn& conn) {
      std::string first = conn.Read(3, 2000);
      std::string rest;
      if (first.size() == 3 && first[0] == 5) {
        conn.Write(Bytes({5, 2}));
        const std::string head = conn.Read(2, 2000);
        if (head.size() == 2) {
          const std::string user = conn.Read(static_cast<unsigned char>(head[1]));
          const std::string passLen = conn.Read(1);
          const std::string pass =
              passLen.empty() ? "" : conn.Read(static_cast<unsigned char>(passLen[0]));
          rest = head + user + passLen + pass;
          conn.Write(Bytes({1, 0}));
        }
      }
      std::string tail = conn.ReadUntilClose(2000);
      std::lock_guard lock(m);
      got = first + rest + tail;
    });
    SocketEvents ev;
    // owner holds the socket as TProxySocket for the proxy fields and ErrorMsg, and s is used for
    // Connect.
    std::unique_ptr<TProxySocket> owner;
    TEventSocket* s = nullptr;
    if (c.socks5) {
      auto s5 = MakeSocks<TSOCKS5Socket>(proxy.Port(), ev);
      s = s5.get();
      owner = std::move(s5);
    } else {
      auto s4 = MakeSocks<TSOCKS4Socket>(proxy.Port(), ev);
      s = s4.get();
      owner = std::move(s4);
    }
    owner->ProxyAuth = true;
    owner->ProxyUserID = c.user;
    owner->ProxyPass = c.pass;
    owner->DestHost = c.dest;
    owner->ProxyResolve = c.resolve;
    s->Connect();
    ASSERT_TRUE(WaitFor([&] { return ev.Has("connecterror"); }));
    EXPECT_EQ(owner->ErrorMsg, ErrorText(LANG_EN, c.code));
    owner.reset();
    ASSERT_TRUE(proxy.WaitDone());
    std::lock_guard lock(m);
    // got is everything the proxy received, so its size shows the too-long request never went out,
    // not even in part.
    EXPECT_EQ(got.size(), c.proxyReads);
  }
}

// The longest texts that fit still go out whole, in one chunk of exactly the
// 256-byte area (driven without a network).
TEST(SocksScripted, TextsAtTheirFieldLimitsAreSentWhole) {
  struct Case {
    const char* name;
    bool socks5;
    std::string user, pass, dest;
    std::string methodReply;  // SOCKS5: the proxy's method choice
    std::size_t headerBytes;  // bytes of the last chunk before the first text
  };
  // At the limit each request fills exactly 256 bytes. SOCKS4 is 8 + 247 + 1. SOCKS5 auth is 1 + 1
  // + 200 + 1 + 53, or 1 + 1 + 253 + 1 + 0 with no password. The SOCKS5 name is 5 + 249 + 2, after
  // method 0.
  const std::vector<Case> cases = {
      {"Socks4UserId247", false, std::string(247, 'u'), "", "10.1.2.3", "", 8},
      {"Socks5Together253", true, std::string(200, 'u'), std::string(53, 'p'), "10.1.2.3",
       Bytes({5, 2}), 2},
      {"Socks5User253NoPassword", true, std::string(253, 'u'), "", "10.1.2.3", Bytes({5, 2}), 2},
      {"Socks5Name249", true, "u", "p", std::string(249, 'n'), Bytes({5, 0}), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SocketEvents ev;
    std::unique_ptr<TEventSocket> owner;
    if (c.socks5) {
      auto s5 = std::make_unique<testing::Feeder<TSOCKS5Socket>>();
      // ProxyResolve is on only for the long name, so that name is sent as text rather than looked
      // up.
      s5->ProxyResolve = c.dest != "10.1.2.3";
      owner = std::move(s5);
    } else {
      owner = std::make_unique<testing::Feeder<TSOCKS4Socket>>();
    }
    owner->ProxyAuth = true;
    owner->ProxyUserID = c.user;
    owner->ProxyPass = c.pass;
    owner->DestHost = c.dest;
    owner->DestPort = kDestPort;
    owner->Active = true;  // as if the TCP connection stood
    ev.Wire(*owner);
    // HandleConnect starts the handshake on the Feeder with no network. For SOCKS5 the method
    // request is drained first, so after the fed method reply the queue holds only the request
    // under test.
    if (c.socks5) {
      auto& s5 = static_cast<testing::Feeder<TSOCKS5Socket>&>(*owner);
      s5.HandleConnect();
      testing::QueuedChunks(s5);  // the method request
      s5.Feed(c.methodReply);
    } else {
      static_cast<testing::Feeder<TSOCKS4Socket>&>(*owner).HandleConnect();
    }
    const std::vector<std::string> sent = testing::QueuedChunks(*owner);
    // The log must stay empty, since a failure would have raised connecterror.
    EXPECT_TRUE(ev.log.empty()) << ::testing::PrintToString(ev.log) << owner->ErrorMsg;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.back().size(), 256u);
    // After method 0 no auth request comes, so the name is the first text; otherwise the user is.
    // headerBytes is where that text starts: 8 for SOCKS4, 2 for SOCKS5 auth, 5 for the SOCKS5
    // connect.
    const std::string first = c.socks5 && c.methodReply == Bytes({5, 0}) ? c.dest : c.user;
    EXPECT_EQ(sent.back().substr(c.headerBytes, first.size()), first);
  }
}

// An owner that stops the socket inside OnConnect gets no OnReceive for the
// bytes that came behind the proxy's reply.
TEST(Socks4Scripted, StopInsideOnConnectDropsTheBytesBehindTheReply) {
  for (const bool release : {false, true}) {
    SCOPED_TRACE(release ? "Release" : "Disconnect");
    ScriptedPeer proxy([](PeerConn& c) {
      c.Read(9, 5000);
      c.Write(Bytes({0, 90, 0, 0, 0, 0, 0, 0}) + std::string(20, 'D'));
      c.ReadUntilClose(5000);
    });
    SocketEvents ev;
    auto s = MakeSocks<TSOCKS4Socket>(proxy.Port(), ev);
    TSOCKS4Socket* raw = s.get();
    // The handler runs inside OnConnect. For Release, s gives up ownership first so the socket is
    // not deleted twice, and the later s.reset() then does nothing. The 20 bytes behind the reply
    // must never reach OnReceive.
    ev.Wire(*raw, [&](const std::string& what) {
      if (what != "connect") return;
      if (release) {
        s.release();  // the socket now frees itself
        raw->Release();
      } else {
        raw->Disconnect();
      }
    });
    raw->Connect();
    ASSERT_TRUE(WaitFor([&] { return ev.Has("connect"); }));
    testing::Settle(150);
    EXPECT_FALSE(ev.Has("receive"));
    s.reset();
    // The peer finishes only once the connection is closed, whichever way the socket was stopped.
    EXPECT_TRUE(proxy.WaitDone());
  }
}

}  // namespace
}  // namespace kestrava
