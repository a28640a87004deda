// THTTPSSocket (CONNECT tunnel) and THTTPSocket (one exchange) against a
// scripted web proxy: the request lines, status checks, the bytes after the
// header, bodies split over blocks, and headers too long for their areas.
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

using testing::PeerConn;
using testing::ScriptedPeer;
using testing::SocketEvents;
using testing::WaitFor;

// Tunnel cases expect this prefix followed by the status line in lower case ("200 ok", "407 proxy
// authentication required"), while exchange cases keep the status as sent ("404 Not Found").
const std::string kStatusText = ErrorText(LANG_EN, ERRCODE_HTTP_STATUS);

// Checks the CONNECT header the tunnel writes, byte for byte, for each mix of name or address
// target and with or without proxy credentials.
TEST(HttpsScripted, ConnectRequestLines) {
  struct Case {
    const char* name;
    bool resolve, auth;
    std::string user, pass;
    std::string expected;
  };
  const std::string ua = "User-Agent: Mozilla/4.08 [en] (WinNT; U ;Nav)\r\n";
  // With auth off, no Proxy-Authorization line appears even though a user and password are set.
  // The auth cases compare the Basic value exactly, including a padded value and one built from
  // bytes above 127.
  const std::vector<Case> cases = {
      {"ByAddressNoAuth", false, false, "u", "p",
       "CONNECT 10.1.2.3:5190 HTTP/1.0\r\n" + ua + "\r\n"},
      {"ByNameWithAuth", true, true, "user", "pass",
       "CONNECT login.icq.com:5190 HTTP/1.0\r\n" + ua +
           "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n"},
      {"AuthPadded", false, true, "ab", "c",
       "CONNECT 10.1.2.3:5190 HTTP/1.0\r\n" + ua + "Proxy-Authorization: Basic YWI6Yw==\r\n\r\n"},
      {"AuthEightBitBytes", false, true, "\xE9t\xE9", "p\xFF",
       "CONNECT 10.1.2.3:5190 HTTP/1.0\r\n" + ua + "Proxy-Authorization: Basic 6XTpOnD/\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The peer callback writes got and the test body reads it, so both sides take this lock.
    std::mutex m;
    std::string got;
    ScriptedPeer proxy([&](PeerConn& conn) {
      std::string header = conn.ReadHeader();
      {
        std::lock_guard lock(m);
        got = header;
      }
      // A 200 status line followed by a blank line completes the tunnel, so ProxyReady turns true.
      // The peer then waits for the socket to close the connection.
      conn.Write("HTTP/1.1 200 Connection Established\r\n\r\n");
      conn.ReadUntilClose(3000);
    });
    SocketEvents ev;
    auto s = std::make_unique<THTTPSSocket>();
    s->Host = "127.0.0.1";
    s->Port = proxy.Port();
    s->DestHost = c.resolve ? "login.icq.com" : "10.1.2.3";
    s->DestPort = 5190;
    s->ProxyResolve = c.resolve;
    s->ProxyAuth = c.auth;
    s->ProxyUserID = c.user;
    s->ProxyPass = c.pass;
    ev.Wire(*s);
    s->Connect();
    ASSERT_TRUE(WaitFor([&] { return s->ProxyReady; }));
    // The socket is destroyed before WaitDone, since the peer stays in ReadUntilClose until the
    // connection ends.
    s.reset();
    ASSERT_TRUE(proxy.WaitDone());
    std::lock_guard lock(m);
    EXPECT_EQ(got, c.expected);
    EXPECT_FALSE(ev.Has("connect")) << "a tunnel never raises OnConnect";
  }
}

// Each case scripts the proxy's replies and states what the socket must report afterwards.
struct ResponseCase {
  const char* name;
  bool tunnel;                       // THTTPSSocket, else THTTPSocket
  std::vector<std::string> blocks;   // what the proxy writes, block by block ("" closes)
  const char* event;                 // the last event expected
  std::string received;              // bytes expected at OnReceive
  std::vector<std::uint32_t> sizes;  // OnReceive block sizes
  std::string error;                 // OnError text expected
};

// Cases print as their names.
void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.name; }

// Exchange cases show that only Content-Length bytes reach OnReceive, in one block, with trailing
// bytes dropped. A lower-case "Content-length" counts as no length and yields one empty block, and
// a hex length is accepted. A header longer than the area, or a length that is negative, too large
// or beyond 32 bits, ends in the overflow error.
class HttpResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(HttpResponse, GathersChecksAndDelivers) {
  const ResponseCase& c = GetParam();
  ScriptedPeer proxy([&](PeerConn& conn) {
    // Only the tunnel has a request to read first; the exchange peer answers without reading the
    // GET.
    if (c.tunnel) conn.ReadHeader();
    for (const std::string& block : c.blocks) {
      if (block.empty()) {  // an empty block closes the connection
        conn.Close();
        return;
      }
      conn.Write(block);
      conn.Read(1, 60);  // a pause, so the blocks arrive apart
    }
    conn.ReadUntilClose(3000);
  });
  SocketEvents ev;
  std::unique_ptr<TEventSocket> s;
  if (c.tunnel) {
    s = std::make_unique<THTTPSSocket>();
  } else {
    s = std::make_unique<THTTPSocket>();
  }
  s->Host = "127.0.0.1";
  s->Port = proxy.Port();
  s->DestHost = "10.1.2.3";
  s->DestPort = 5190;
  // OnConnect never fires for a tunnel, so this GET is only sent by THTTPSocket.
  ev.Wire(*s, [&](const std::string& what) {
    if (what == "connect") s->SendStr("GET http://x/ HTTP/1.0\r\n\r\n");
  });
  s->Connect();
  // A successful tunnel must also reach ProxyReady. In TunnelHeaderSplit the last event is only
  // "sent", which can occur before the reply has been read.
  const bool opens = c.tunnel && c.error.empty();
  ASSERT_TRUE(WaitFor([&] { return ev.Has(c.event) && (!opens || s->ProxyReady); }));
  // The pause lets any late event arrive, so the next check proves that c.event really was the
  // last one.
  testing::Settle(150);
  EXPECT_EQ(ev.log.back(), c.event);
  EXPECT_EQ(ev.received, c.received);
  EXPECT_EQ(ev.blocks, c.sizes);
  EXPECT_EQ(ev.errorText, c.error);
  EXPECT_EQ(ev.Count("error"), c.error.empty() ? 0 : 1);
  if (!c.error.empty()) {
    EXPECT_FALSE(s->Active);
  }
  EXPECT_FALSE(ev.offMain);
  s.reset();
  EXPECT_TRUE(proxy.WaitDone());
}

// The header announces 10 body bytes. In ExchangeClosedBeforeBodyEnds only 5 follow before the
// close, so the result is a disconnect with nothing delivered.
const std::string kOkHeader10 = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpResponse,
    ::testing::Values(
        ResponseCase{"TunnelAnyCaseStatus", true,
                     {"HTTP/1.1 200 Connection Established\r\nProxy-agent: x\r\n\r\n", "data"},
                     "receive", "data", {4}, ""},
        ResponseCase{"TunnelDataInHeaderBlock", true,
                     {"HTTP/1.0 200 Connection established\r\n\r\nFIRST"}, "receive", "FIRST", {5}, ""},
        ResponseCase{"TunnelHeaderSplit", true,
                     {"HTTP/1.0 200 Conn", "ection established\r\n\r", "\n"}, "sent", "", {}, ""},
        ResponseCase{"TunnelWrongStatus", true, {"HTTP/1.1 200 OK\r\n\r\nignored"}, "error", "", {},
                     kStatusText + "200 ok"},
        ResponseCase{"TunnelRefused407", true,
                     {"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n"}, "error", "", {},
                     kStatusText + "407 proxy authentication required"},
        ResponseCase{"TunnelHeaderTooLong", true,
                     {"HTTP/1.0 200 Connection established\r\nX: " + std::string(9000, 'a')}, "error",
                     "", {}, ErrorText(LANG_EN, ERRCODE_HTTP_OVERFLOW)},
        ResponseCase{"ExchangeBodyInThreeBlocks", false,
                     {"HTTP/1.0 200 OK\r\nContent-Len", "gth: 10\r\n\r\n0123", "456789 trailing"},
                     "receive", "0123456789", {10}, ""},
        ResponseCase{"ExchangeLowerCaseLengthIsNoLength", false,
                     {"HTTP/1.0 200 OK\r\nContent-length: 10\r\n\r\n0123456789"}, "receive", "", {0}, ""},
        ResponseCase{"ExchangeNotFound", false, {"HTTP/1.0 404 Not Found\r\n\r\n"}, "error", "", {},
                     kStatusText + "404 Not Found"},
        ResponseCase{"ExchangeTooLarge", false,
                     {"HTTP/1.0 200 OK\r\nContent-Length: 65400\r\nX: " + std::string(150, 'p') +
                      "\r\n\r\n"},
                     "error", "", {}, ErrorText(LANG_EN, ERRCODE_HTTP_OVERFLOW)},
        ResponseCase{"ExchangeNegativeLength", false,
                     {"HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n"}, "error", "", {},
                     ErrorText(LANG_EN, ERRCODE_HTTP_OVERFLOW)},
        ResponseCase{"ExchangeLengthBeyond32Bits", false,
                     {"HTTP/1.0 200 OK\r\nContent-Length: 4294967306\r\n\r\n0123456789"}, "error", "",
                     {}, ErrorText(LANG_EN, ERRCODE_HTTP_OVERFLOW)},
        ResponseCase{"ExchangeHexLength", false,
                     {"HTTP/1.0 200 OK\r\nContent-Length: 0x0A\r\n\r\n0123456789"}, "receive",
                     "0123456789", {10}, ""},
        ResponseCase{"ExchangeHeaderNeverEnds", false,
                     {"HTTP/1.0 200 OK\r\n" + std::string(70000, 'h')}, "error", "", {},
                     ErrorText(LANG_EN, ERRCODE_HTTP_OVERFLOW)},
        ResponseCase{"ExchangeClosedBeforeBodyEnds", false, {kOkHeader10 + "01234", ""}, "disconnect",
                     "", {}, ""}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST(HttpsScripted, TargetThatWouldBreakTheRequestLineIsRefused) {
  std::mutex m;
  std::string got;
  ScriptedPeer proxy([&](PeerConn& conn) {
    // The peer records every byte it gets until the connection ends; an empty result means nothing
    // was sent.
    std::string all = conn.ReadUntilClose(3000);
    std::lock_guard lock(m);
    got = all;
  });
  SocketEvents ev;
  auto s = std::make_unique<THTTPSSocket>();
  s->Host = "127.0.0.1";
  s->Port = proxy.Port();
  // The target holds spaces, CR LF and a second request. Placed in a CONNECT line, it would add
  // header lines of its own.
  s->DestHost = "evil.example:80 HTTP/1.0\r\nX-Injected: 1\r\n\r\nGET";
  s->DestPort = 5190;
  s->ProxyResolve = true;
  ev.Wire(*s);
  s->Connect();
  // The socket refuses the target before it writes to the proxy, reporting OnConnectError with the
  // resolve error text.
  ASSERT_TRUE(WaitFor([&] { return ev.Has("connecterror"); }));
  EXPECT_EQ(s->ErrorMsg, ErrorText(LANG_EN, ERRCODE_RESOLVE));
  s.reset();
  ASSERT_TRUE(proxy.WaitDone());
  std::lock_guard lock(m);
  EXPECT_EQ(got, "");
}

// StatusText returns the first line from just after its first space, cut at CR or LF. A first line
// with no space, or empty input, gives an empty string.
TEST(HttpStatusText, FirstLineAfterItsFirstBlank) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"HTTP/1.0 200 Connection established\r\n\r\n", "200 Connection established"},
      {"HTTP/1.0 404 Not Found\nServer: x\n", "404 Not Found"},
      {"HTTP/1.0 500 Oops\rmore", "500 Oops"},
      {"HTTP/1.0\r\n\r\n", ""},
      {"", ""},
  };
  for (const auto& [text, status] : cases) {
    EXPECT_EQ(StatusText(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), status)
        << text;
  }
}

}  // namespace
}  // namespace kestrava
