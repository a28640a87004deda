// TEventSocket over a plain TCP connection: bytes both ways, the order of
// queued chunks, the sent notification, every way a connection ends, and
// what a stopped or released socket may still do. Every event must run on
// the main thread with the socket as Sender.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <thread>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <mutex>

#include "toolkit/ICQLang.h"
#include "net/ICQSock.h"
#include "net/net_fixture.h"
#include "net/scripted_peer.h"
#include "sim/TestSocket.h"
#include "support/held_port.h"
#include "support/peers.h"

namespace kestrava {
namespace {

using testing::EchoScript;
using testing::PeerConn;
using testing::ScriptedPeer;
using testing::SocketEvents;
using testing::WaitFor;

// Builds a socket aimed straight at the peer. ProxyReady is set before Connect, and the SOCKS
// tests see that flag only after a granted handshake, so the connection goes to data at once.
// ev.Wire hooks up the event recorder before any event can fire.
std::unique_ptr<TEventSocket> DirectSocket(std::uint16_t port, SocketEvents& ev) {
  auto s = std::make_unique<TEventSocket>();
  s->Host = "127.0.0.1";
  s->Port = port;
  s->ProxyReady = true;
  ev.Wire(*s);
  return s;
}

TEST(SocketCore, EchoKeepsChunkOrderAndNotifiesSentOncePerEmptyQueue) {
  ScriptedPeer peer(EchoScript);
  SocketEvents ev;
  auto s = DirectSocket(peer.Port(), ev);
  // The chunks are queued from inside OnConnect, so all of them wait in the queue before the
  // socket thread sends any. The peer echoes them back, and "one,two,three" shows that their order
  // held.
  s->OnConnect = [&](TObject*) {
    ev.log.push_back("connect");
    // Three chunks queued before the thread gets to them.
    s->SendStr("one,");
    s->SendStr("two,");
    s->SendStr("three");
  };
  s->Connect();
  ASSERT_TRUE(WaitFor([&] { return ev.received == "one,two,three"; })) << ev.received;
  EXPECT_TRUE(s->Connected);
  EXPECT_EQ(s->HostIP.load(), testing::Loopback());
  // At least one sent event must arrive before counting, and Settle lets any late one come in. The
  // later checks compare against this measured count, not a fixed number.
  ASSERT_TRUE(WaitFor([&] { return ev.Count("sent") >= 1; }));
  testing::Settle();
  const int sent = ev.Count("sent");
  EXPECT_LE(sent, 2) << "at most the empty queue after connecting and after the three chunks";
  testing::Settle();
  EXPECT_EQ(ev.Count("sent"), sent) << "an idle socket does not repeat the notification";

  // One more chunk on an idle socket must give exactly one more sent event, sent + 1, once the
  // queue is empty again.
  s->SendStr("again");
  ASSERT_TRUE(WaitFor([&] { return ev.Count("sent") == sent + 1; }));
  ASSERT_TRUE(WaitFor([&] { return ev.received == "one,two,threeagain"; }));
  s->SendData("x", 0);  // nothing queued, nothing cleared
  testing::Settle();
  EXPECT_EQ(ev.Count("sent"), sent + 1);
  EXPECT_FALSE(ev.offMain);
  EXPECT_EQ(ev.wrongSender, nullptr);
  EXPECT_FALSE(ev.Has("error"));
}

// One SendData of 70000 bytes is given to the socket. The peer collects everything until the
// close, so got is all that went out. Matching big.substr(0, 65535) shows that the other 4465
// bytes never went out as a second chunk either.
TEST(SocketCore, OneSendDataCarriesAtMost65535Bytes) {
  std::mutex m;
  std::string got;
  ScriptedPeer peer([&](PeerConn& c) {
    std::string all = c.ReadUntilClose(5000);
    std::lock_guard lock(m);
    got = all;
  });
  SocketEvents ev;
  auto s = DirectSocket(peer.Port(), ev);
  std::string big(70000, '\0');
  // Byte i gets i % 251, so the values run 0..250 and repeat. A lost, doubled or reordered stretch
  // would change the content and fail the final comparison.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  s->Connect();
  ASSERT_TRUE(WaitFor([&] { return ev.Has("connect"); }));
  s->SendData(big.data(), static_cast<std::uint32_t>(big.size()));
  // held keeps the value from Hold() alive while TotalSize is read. The queue must be empty before
  // Disconnect comes, so Disconnect does not cut off queued data.
  ASSERT_TRUE(WaitFor([&] {
    const auto held = s->SendQueue.Hold();
    return s->SendQueue.TotalSize() == 0;
  }));
  s->Disconnect();
  ASSERT_TRUE(peer.WaitDone());
  std::lock_guard lock(m);
  EXPECT_EQ(got, big.substr(0, 65535));
}

#ifndef _WIN32
// (Windows has no record-keeping stream sockets to see the send calls by.)
// Every chunk of the send queue leaves in one send call. A SOCK_SEQPACKET
// socket pair keeps the boundary of every send call as a record, so the
// records the far end reads are the send calls the socket thread made.
struct SendCallCase {
  // make builds an unconnected socket with its proxy fields set.
  const char* name;
  std::function<std::unique_ptr<TEventSocket>()> make;
  std::vector<std::string> queued;    // SendData calls made before the thread starts
  std::vector<std::string> expected;  // the records, in order
};

void PrintTo(const SendCallCase& c, std::ostream* os) { *os << c.name; }

class SendCalls : public ::testing::TestWithParam<SendCallCase> {};

// The chunks are queued before Attach hands pair[0] to the socket. The thread therefore finds them
// all waiting, and each must still leave in its own send call. The test thread reads the records
// from pair[1].
TEST_P(SendCalls, OneSendCallPerChunk) {
  const SendCallCase& c = GetParam();
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
  std::unique_ptr<TEventSocket> s = c.make();
  for (const std::string& q : c.queued) s->SendStr(q);
  s->Attach(pair[0]);
  std::vector<std::string> records;
  // 70000 bytes is more than the largest expected record of 65535, so recv never cuts a record
  // short.
  std::vector<char> area(70000);
  ASSERT_TRUE(WaitFor([&] {
    // WaitReadable with a zero wait only checks. The loop drains every ready record and stops at
    // the expected count. A recv result of 0 or less ends the wait, and the size assertion below
    // then reports the shortfall.
    while (records.size() < c.expected.size() && WaitReadable(pair[1], 0)) {
      const ssize_t n = ::recv(pair[1], area.data(), area.size(), MSG_DONTWAIT);
      if (n <= 0) return true;
      records.emplace_back(area.data(), static_cast<std::size_t>(n));
    }
    return records.size() >= c.expected.size();
  }));
  // The socket is destroyed before pair[1] is closed, so its thread stops while the far end is
  // still open.
  s.reset();
  close(pair[1]);
  ASSERT_EQ(records.size(), c.expected.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].size(), c.expected[i].size()) << "record " << i;
    EXPECT_EQ(records[i], c.expected[i]) << "record " << i;
  }
}

// Every case starts from icq.example, port 5190, with ProxyResolve on, and setUp then changes what
// the case tests. The socket is returned as the base type so that one SendCallCase can hold any
// socket kind.
template <typename Socket>
std::function<std::unique_ptr<TEventSocket>()> Make(std::function<void(Socket&)> setUp) {
  return [setUp] {
    auto s = std::make_unique<Socket>();
    s->DestHost = "icq.example";
    s->DestPort = 5190;
    s->ProxyResolve = true;
    setUp(*s);
    return std::unique_ptr<TEventSocket>(std::move(s));
  };
}

// The exact second line that every HTTPS case expects as its own record.
const std::string kUserAgent = "User-Agent: Mozilla/4.08 [en] (WinNT; U ;Nav)\r\n";

// QueuedChunksKeepTheirBounds expects records equal to the chunks, so 65535 and 40000 bytes each
// leave whole. Socks4AName expects a 9-byte header, where 0x14 0x46 is port 5190 (20*256 + 70),
// then the name with its zero, 12 bytes, as a second call. The HTTPS cases send each header line
// and the blank line as separate calls, with the authorization line only when ProxyAuth is set.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendCalls,
    ::testing::Values(SendCallCase{"QueuedChunksKeepTheirBounds",
                                   Make<TEventSocket>([](TEventSocket& s) { s.ProxyReady = true; }),
                                   {"one,", std::string(65535, 'b'), "x", std::string(40000, 'c')},
                                   {"one,", std::string(65535, 'b'), "x", std::string(40000, 'c')}},
                      SendCallCase{"Socks4AName",
                                   Make<TSOCKS4Socket>([](TSOCKS4Socket&) {}),
                                   {},
                                   {std::string("\x04\x01\x14\x46\x00\x00\x00\x01\x00", 9),
                                    std::string("icq.example\0", 12)}},
                      SendCallCase{"HttpsLinesWithAuth",
                                   Make<THTTPSSocket>([](THTTPSSocket& s) {
                                     s.ProxyAuth = true;
                                     s.ProxyUserID = "user";
                                     s.ProxyPass = "pass";
                                   }),
                                   {},
                                   {"CONNECT icq.example:5190 HTTP/1.0\r\n", kUserAgent,
                                    "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n", "\r\n"}},
                      SendCallCase{"HttpsLinesWithoutAuth",
                                   Make<THTTPSSocket>([](THTTPSSocket&) {}),
                                   {},
                                   {"CONNECT icq.example:5190 HTTP/1.0\r\n", kUserAgent, "\r\n"}}),
    [](const auto& param) { return std::string(param.param.name); });
#endif

// host and refusedPort choose the failure: an unresolvable name, or loopback on a port nobody
// listens on. code selects the ErrorText, and event is the only event name expected.
struct FailureCase {
  const char* name;
  std::string host;
  bool refusedPort;
  TICQLangType lang;
  int code;
  const char* event;
};

// Cases print as their names.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class SocketFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SocketFailure, ReportsTheRightEventAndText) {
  const FailureCase& c = GetParam();
  SocketEvents ev;
  // A loopback port held with nobody listening, so a connect to it is refused.
  const testing::HeldLoopbackPort nobodyListens;
  auto s = std::make_unique<TEventSocket>();
  s->Host = c.host;
  s->Port = c.refusedPort ? nobodyListens.Port() : 5190;
  s->ErrorLanguage = c.lang;
  ev.Wire(*s);
  s->Connect();
  ASSERT_TRUE(WaitFor([&] { return !ev.log.empty(); }, 30000));
  testing::Settle();
  // Settle runs first so that a second event would be caught. The log must hold exactly one event.
  EXPECT_EQ(ev.log, std::vector<std::string>{c.event});
  EXPECT_EQ(s->ErrorMsg, ErrorText(c.lang, c.code));
  // Only the "error" event carries a type and a text. A connect error is checked through ErrorMsg
  // alone.
  if (std::string(c.event) == "error") {
    EXPECT_EQ(ev.errorType, ERR_SOCKET);
    EXPECT_EQ(ev.errorText, ErrorText(c.lang, c.code));
  }
  EXPECT_FALSE(s->Active) << "disconnected before the event";
  EXPECT_EQ(s->Handle, INVALID_SOCKET_HANDLE);
  EXPECT_FALSE(s->Connected);
  EXPECT_FALSE(ev.offMain);
}

// A failed lookup raises "error" with ERRCODE_RESOLVE. A refused connect raises "connecterror"
// with ERRCODE_CONNECT. The Russian case checks that ErrorLanguage selects the text.
INSTANTIATE_TEST_SUITE_P(Cases, SocketFailure,
                         ::testing::Values(FailureCase{"Unresolvable", "no-such-host.invalid",
                                                       false, LANG_EN, ERRCODE_RESOLVE, "error"},
                                           FailureCase{"Refused", "127.0.0.1", true, LANG_EN,
                                                       ERRCODE_CONNECT, "connecterror"},
                                           FailureCase{"RefusedInRussian", "127.0.0.1", true,
                                                       LANG_RU, ERRCODE_CONNECT, "connecterror"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(SocketCore, PeerCloseAndResetBothGiveDisconnect) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "orderly close");
    // The peer writes "bye", then waits up to 300 for a byte that never comes, so the socket reads
    // "bye" before the close or reset. Both endings must give exactly one disconnect and no error.
    ScriptedPeer peer([reset](PeerConn& c) {
      c.Write("bye");
      c.Read(1, 300);  // let the bytes arrive first
      if (reset) {
        c.Reset();
      } else {
        c.Close();
      }
    });
    SocketEvents ev;
    auto s = DirectSocket(peer.Port(), ev);
    s->Connect();
    ASSERT_TRUE(WaitFor([&] { return ev.Has("disconnect"); }));
    testing::Settle();
    EXPECT_EQ(ev.received, "bye");
    EXPECT_FALSE(ev.Has("error"));
    EXPECT_EQ(ev.Count("disconnect"), 1);
    EXPECT_TRUE(s->Connected) << "stays set after the end";
    EXPECT_FALSE(s->Active);
    EXPECT_FALSE(ev.offMain);
  }
}

TEST(SocketCore, NothingFollowsDisconnect) {
  std::atomic<bool> peerSawClose{false};
  ScriptedPeer peer([&](PeerConn& c) {
    // Floods the socket until it goes away.
    for (int i = 0; i < 2000 && c.Write(std::string(1000, 'z')); ++i) {
    }
    // The flood loop ends when Write fails or after 2000 writes. The peer then waits for the
    // close, so peerSawClose shows the connection really was shut.
    c.ReadUntilClose(5000);
    peerSawClose = true;
  });
  SocketEvents ev;
  auto s = DirectSocket(peer.Port(), ev);
  // The handler calls Disconnect inside the first OnReceive while the peer is still flooding. No
  // further receive and no disconnect event may follow the owner's own Disconnect.
  ev.Wire(*s, [&](const std::string& what) {
    if (what == "receive") s->Disconnect();
  });
  s->Connect();
  ASSERT_TRUE(WaitFor([&] { return ev.Has("receive"); }));
  testing::Settle(300);
  EXPECT_EQ(ev.Count("receive"), 1);
  EXPECT_FALSE(ev.Has("disconnect"));
  EXPECT_FALSE(ev.Has("error"));
  EXPECT_TRUE(WaitFor([&] { return peerSawClose.load(); }));
  s->Connect();  // a socket serves one connection: no second start
  testing::Settle();
  // The second Connect after the end adds no connect event.
  EXPECT_EQ(ev.Count("connect"), 1);
}

// A peer that never reads leaves the socket thread blocked in send once the
// buffers are full; Disconnect must still end that send (it would hang
// otherwise) and nothing may follow it.
TEST(SocketCore, DisconnectEndsASendBlockedOnAPeerThatDoesNotRead) {
  std::atomic<bool> release{false};
  ScriptedPeer peer([&](PeerConn& c) {
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    c.ReadUntilClose(100);
  });
  SocketEvents ev;
  auto s = DirectSocket(peer.Port(), ev);
  s->Connect();
  ASSERT_TRUE(WaitFor([&] { return ev.Has("connect"); }));
  const std::string chunk(65535, 'q');
  for (int i = 0; i < 400; ++i) s->SendStr(chunk);  // far more than the buffers hold
  auto queued = [&] {
    const auto held = s->SendQueue.Hold();
    return s->SendQueue.TotalSize();
  };
  // Wait until the thread stops making progress (blocked in send).
  std::uint32_t before = 0;
  // Stuck means two samples taken 100 apart found the same nonzero queue size. The first sample is
  // compared with before = 0, so it never counts as stuck. The wait allows up to 60000.
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::uint32_t now = queued();
        const bool stuck = now == before && now > 0;
        before = now;
        testing::Settle(100);
        return stuck;
      },
      60000));
  // The event count is taken before Disconnect, and it must not grow afterwards.
  const std::size_t eventsBefore = ev.log.size();
  s->Disconnect();  // returns: the blocked send was ended
  EXPECT_FALSE(s->Active);
  testing::Settle(150);
  EXPECT_EQ(ev.log.size(), eventsBefore)
      << "no event after Disconnect: " << ::testing::PrintToString(ev.log);
  EXPECT_FALSE(ev.Has("error"));
  // release lets the peer start reading. Resetting the socket closes the connection, so
  // ReadUntilClose ends and the peer finishes.
  release = true;
  s.reset();
  EXPECT_TRUE(peer.WaitDone());
}

TEST(SocketCore, SecondConnectWhileActiveDoesNothing) {
  ScriptedPeer peer(EchoScript, /*serial=*/false);
  SocketEvents ev;
  auto s = DirectSocket(peer.Port(), ev);
  s->Connect();
  // The handle taken after the first Connect must be the same after the second, and the peer must
  // have served only one connection.
  const int handle = s->Handle;
  s->Connect();
  EXPECT_EQ(s->Handle, handle);
  ASSERT_TRUE(WaitFor([&] { return ev.Has("connect"); }));
  testing::Settle();
  EXPECT_EQ(ev.Count("connect"), 1);
  s.reset();
  EXPECT_TRUE(peer.WaitDone(1));
  EXPECT_EQ(peer.Done(), 1);
}

// A socket that tells when it is gone (its destructor may run on its own
// thread when it releases itself).
class CountedSocket : public TEventSocket {
 public:
  // The destructor stops the thread before counting, so gone rises only once no more events can
  // run.
  explicit CountedSocket(std::atomic<int>& gone) : gone_(gone) {}
  ~CountedSocket() override {
    StopThread();
    ++gone_;
  }

 private:
  std::atomic<int>& gone_;
};

TEST(SocketCore, ReleaseInsideItsOwnEventDefersTheDestruction) {
  ScriptedPeer peer([](PeerConn& c) {
    c.Write("ping");
    c.ReadUntilClose(5000);
  });
  std::atomic<int> gone{0};
  auto* s = new CountedSocket(gone);
  s->Host = "127.0.0.1";
  s->Port = peer.Port();
  s->ProxyReady = true;
  bool stillThereInside = false;
  // Release runs inside the socket's own OnReceive. The object must outlive the handler, which
  // stillThereInside checks, and gone reaches 1 only later, when the deferred destruction runs.
  s->OnReceive = [&](TObject*, const std::uint8_t*, std::uint32_t) {
    s->Release();
    stillThereInside = gone.load() == 0;
  };
  s->Connect();
  ASSERT_TRUE(WaitFor([&] { return gone.load() == 1; }));
  EXPECT_TRUE(stillThereInside);
  EXPECT_TRUE(peer.WaitDone());

  // A socket that never started goes at once.
  (new CountedSocket(gone))->Release();
  // A socket that never connected is destroyed inside Release itself, so the count is already 2
  // when Release returns.
  EXPECT_EQ(gone.load(), 2);
}

TEST(SocketCore, DestroyingAConnectingSocketIsSilent) {
  ScriptedPeer peer(EchoScript, /*serial=*/false);
  // The numeric host skips name lookup and "localhost" goes through it, so the destruction lands
  // at different stages. Either way no event may reach the log.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SocketEvents ev;
    auto s = DirectSocket(peer.Port(), ev);
    s->Host = host;
    s->Connect();
    s.reset();  // somewhere in resolve, connect or the first hand-off
    testing::Settle(100);
    EXPECT_TRUE(ev.log.empty()) << host;
  }
}

TEST(HostFunctions, ResolveAndFormat) {
  EXPECT_EQ(ResolveHost("127.0.0.1"), testing::Loopback());
  EXPECT_EQ(ResolveHost("10.1.2.3"), htonl(0x0A010203));
  EXPECT_EQ(ResolveHost("localhost"), testing::Loopback());
  EXPECT_EQ(ResolveHost(""), INADDR_ALL_ONES);
  EXPECT_EQ(ResolveHost("no-such-host.invalid"), INADDR_ALL_ONES);
  EXPECT_EQ(AddressToText(htonl(0x0A010203)), "10.1.2.3");
  EXPECT_EQ(AddressToText(INADDR_ALL_ONES), "255.255.255.255");
  EXPECT_NE(LocalAddress(), 0u);

  int pair[2];
  ASSERT_TRUE(testing::TestStreamPair(pair));
  // Nothing has been sent yet, so pair[0] is not readable. After one byte from pair[1] it is. A
  // handle of -1 reports not readable.
  EXPECT_FALSE(WaitReadable(pair[0], 1000));
  ASSERT_EQ(testing::TestSend(pair[1], "x", 1), 1);
  EXPECT_TRUE(WaitReadable(pair[0], 1000000));
  EXPECT_FALSE(WaitReadable(-1, 10));
  testing::TestCloseSocket(pair[0]);
  testing::TestCloseSocket(pair[1]);
}

}  // namespace
}  // namespace kestrava
