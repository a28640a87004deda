// The login sequence against the scripted OSCAR server: the exact frames and
// their order on both connections, sequence numbers running on, the
// authorisation replies of every kind, the time-out, sign-off and the ways a
// session ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

#include "icq/client_fixture.h"
#include "toolkit/ICQLang.h"
#include "support/held_port.h"
#include "support/peers.h"

namespace kestrava::testing {
namespace {

using LoginTest = ClientFixture;

// (family, subtype) of each frame, "ch<n>" for non-SNAC frames.
std::vector<std::string> Names(const std::vector<OscarFrame>& frames) {
  std::vector<std::string> out;
  char text[16];
  for (const auto& f : frames) {
    if (f.channel == 2) std::snprintf(text, sizeof text, "%02X,%02X", f.Family(), f.SubType());
    else std::snprintf(text, sizeof text, "ch%u", f.channel);
    out.push_back(text);
  }
  return out;
}

std::map<std::uint16_t, Bytes> TlvsOf(const Bytes& data, std::size_t pos) {
  std::map<std::uint16_t, Bytes> out;
  while (pos + 4 <= data.size()) {
    std::uint16_t type = static_cast<std::uint16_t>(data[pos] << 8 | data[pos + 1]);
    std::size_t len = static_cast<std::size_t>(data[pos + 2] << 8 | data[pos + 3]);
    pos += 4;
    if (pos + len > data.size()) break;
    out[type] =
        Bytes(data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + len));
    pos += len;
  }
  return out;
}

TEST_F(LoginTest, FullSequenceSendsEveryFrameInOrderWithRunningSequenceNumbers) {
  client.SetContactList({"111111", "not a uin", " 222222 ", ""});
  client.SetInvisibleList({"333"});
  const std::uint16_t firstSeq = client.FlapSequence();
  SignOnAndWait();

  auto login = server.FramesOf(OscarRole::Login);
  auto session = server.FramesOf(OscarRole::Session);
  EXPECT_EQ(Names(login), (std::vector<std::string>{"ch1", "ch4"}));
  EXPECT_EQ(Names(session),
            (std::vector<std::string>{"ch1", "01,17", "01,06", "01,08", "04,02", "01,0E", "02,02",
                                      "03,02", "04,04", "09,02", "02,04", "03,04", "09,07", "01,11",
                                      "01,1E", "01,02"}));
  // One counter across both connections.
  std::uint16_t seq = firstSeq;
  for (const auto& f : login) EXPECT_EQ(f.seq, seq++);
  for (const auto& f : session) EXPECT_EQ(f.seq, seq++);
  EXPECT_EQ(client.FlapSequence(), seq);

  // The login frame: UIN as text, the password roasted with the protocol's table.
  auto tlvs = TlvsOf(login[0].data, 4);
  EXPECT_EQ(ToText(tlvs[0x0001]), "123456");
  EXPECT_EQ(Hex(tlvs[0x0002]), "83 47 f2 b7 4e e9 a9 f6");
  EXPECT_TRUE(login[1].data.empty());  // the good-bye to the login server
  // The session server gets the cookie back.
  EXPECT_EQ(Hex(session[0].data),
            Hex(ByteWriter().Be32(1).Tlv(0x0006, server.Options().cookie).Get()));
  // Bad contact lines are skipped; the good ones go as decimal texts.
  EXPECT_EQ(Hex(session[11].SnacBody()), Hex(ByteWriter().Text8("111111").Text8("222222").Get()));
  EXPECT_EQ(Hex(session[12].SnacBody()), Hex(ByteWriter().Text8("333").Get()));
  EXPECT_EQ(Hex(session[13].SnacBody()), "00 00 00 00");
  // Status with no direct-connection manager: address, port and cookie 0.
  EXPECT_EQ(Hex(session[14].SnacBody()),
            "00 06 00 04 00 00 00 00 00 08 00 02 00 00 00 0c 00 25 "
            "00 00 00 00 00 00 00 00 04 00 08 00 00 00 00 00 00 00 50 00 00 00 03 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(log, (std::vector<std::string>{"login signedOn=1"}));
  EXPECT_FALSE(client.Timer().Armed());
}

TEST_F(LoginTest, SecondSignOnContinuesTheSequenceAndAwayStatusSendsIdleTime) {
  SignOnAndWait();
  const std::uint16_t next = client.FlapSequence();
  server.ClearFrames();
  log.clear();
  client.SignOn(0x0001, true);  // away, with the extra status flag
  ASSERT_TRUE(WaitFor([&] { return client.SignedOn() && SessionFrameCount() == 15; }));
  auto login = server.FramesOf(OscarRole::Login);
  ASSERT_FALSE(login.empty());
  EXPECT_EQ(login[0].seq, next);
  auto session = server.FramesOf(OscarRole::Session);
  EXPECT_EQ(Hex(session[12].SnacBody()), "00 00 00 3c");  // idle 60 s
  const Bytes status = session[13].SnacBody();
  EXPECT_EQ(Hex(Bytes(status.begin(), status.begin() + 8)),
            "00 06 00 04 00 08 00 01");  // flag 0x00080000
}

TEST_F(LoginTest, InvisibleLoginSendsTheVisibleList) {
  client.SetVisibleList({"444", "555"});
  SignOnAndWait(0x0100);
  auto session = server.FramesOf(OscarRole::Session);
  ASSERT_EQ(session.size(), 15u);  // no contact list
  EXPECT_TRUE(session[11].IsSnac(0x0009, 0x0005));
  EXPECT_EQ(Hex(session[11].SnacBody()), Hex(ByteWriter().Text8("444").Text8("555").Get()));
}

TEST_F(LoginTest, Lead008ETlvIsSkipped) {
  auto o = server.Options();
  o.authMode = AuthMode::Lead008E;
  server.SetOptions(o);
  SignOnAndWait();
  EXPECT_EQ(log, (std::vector<std::string>{"login signedOn=1"}));
}

struct RefusalCase {
  const char* name;
  AuthMode mode;
  Bytes custom;
  std::vector<std::string> expectedLog;
  bool sessionOpened;
};

class LoginRefusalTest : public ClientFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LoginRefusalTest, ReportsTheErrorThenTheFailureWithTheText) {
  const RefusalCase& c = GetParam();
  auto o = server.Options();
  o.authMode = c.mode;
  o.customAuthReply = c.custom;
  server.SetOptions(o);
  client.SignOn(0, false);
  ASSERT_TRUE(WaitFor([&] { return log.size() >= c.expectedLog.size(); }));
  Settle();
  EXPECT_EQ(log, c.expectedLog);
  EXPECT_FALSE(client.SignedOn());
  EXPECT_EQ(server.Connections(OscarRole::Session).empty(), !c.sessionOpened);
  // The password never appears in an error text or a dump.
  for (const auto& d : dumps) EXPECT_EQ(d.find(Hex(FromText(kBotPassword))), std::string::npos);
}

const std::string kMalformed = "error 4 Received malformed login packet";
const std::string kFailedMalformed = "failed last=Received malformed login packet";

INSTANTIATE_TEST_SUITE_P(
    Replies, LoginRefusalTest,
    ::testing::Values(
        RefusalCase{"BadPassword",
                    AuthMode::BadPassword,
                    {},
                    {"error 6 Bad password", "failed last=Bad password"},
                    false},
        RefusalCase{"TooOften",
                    AuthMode::TooOften,
                    {},
                    {"error 6 Too often logins", "failed last=Too often logins"},
                    false},
        RefusalCase{"NoUinFirst", AuthMode::Malformed, {}, {kMalformed, kFailedMalformed}, false},
        RefusalCase{
            "CookieType7", AuthMode::CookieType7, {}, {kMalformed, kFailedMalformed}, false},
        RefusalCase{"PortZero", AuthMode::PortZero, {}, {kMalformed, kFailedMalformed}, false},
        RefusalCase{"NoColon",
                    AuthMode::Custom,
                    AuthSuccess("123456", "127.0.0.1", FromText("c")),
                    {kMalformed, kFailedMalformed},
                    false},
        RefusalCase{"PortNotDecimal",
                    AuthMode::Custom,
                    AuthSuccess("123456", "127.0.0.1:51x0", FromText("c")),
                    {kMalformed, kFailedMalformed},
                    false},
        RefusalCase{"PortTooLarge",
                    AuthMode::Custom,
                    AuthSuccess("123456", "127.0.0.1:70000", FromText("c")),
                    {kMalformed, kFailedMalformed},
                    false},
        RefusalCase{"UnknownSecondTlv",
                    AuthMode::Custom,
                    ByteWriter().Tlv(0x0001, "123456").TlvBe16(0x0009, 1).Take(),
                    {kMalformed, kFailedMalformed},
                    false},
        RefusalCase{"Empty", AuthMode::Custom, Bytes{0x00}, {kMalformed, kFailedMalformed}, false}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

// A refusal carries its reason in TLV 0x0008. A wrong number or password,
// or an account that cannot log in, is "Bad password" (the bot then tries
// again on its next minute); too many logins or connections, and any reason
// not known, are "Too often logins" (the bot waits). TLV 0x0004 before it
// means a bad password whatever follows.
struct ReasonCase {
  std::uint16_t reason;
  int code;
};

class LoginRefusalReasonTest : public ClientFixture,
                               public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(LoginRefusalReasonTest, TheReasonChoosesTheError) {
  auto o = server.Options();
  o.authMode = AuthMode::Refused;
  o.refusalReason = GetParam().reason;
  server.SetOptions(o);
  client.SignOn(0, false);
  ASSERT_TRUE(WaitFor([&] { return log.size() >= 2; }));
  Settle();
  const std::string text = ErrorText(LANG_EN, GetParam().code);
  EXPECT_EQ(log, (std::vector<std::string>{"error 6 " + text, "failed last=" + text}));
  EXPECT_EQ(client.LastErrorCode(), GetParam().code) << "the number travels with the text";
  EXPECT_TRUE(server.Connections(OscarRole::Session).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, LoginRefusalReasonTest,
    ::testing::Values(ReasonCase{0x0001, 6}, ReasonCase{0x0004, 6}, ReasonCase{0x0005, 6},
                      ReasonCase{0x0007, 6}, ReasonCase{0x0008, 6}, ReasonCase{0x0009, 6},
                      ReasonCase{0x0011, 6}, ReasonCase{0x0016, 7}, ReasonCase{0x0017, 7},
                      ReasonCase{0x0018, 7}, ReasonCase{0x001D, 7}, ReasonCase{0x0000, 7},
                      ReasonCase{0x0002, 7}, ReasonCase{0x0105, 7}, ReasonCase{0xFFFF, 7}),
    [](const ::testing::TestParamInfo<ReasonCase>& p) {
      char name[16];
      std::snprintf(name, sizeof name, "x%04X", p.param.reason);
      return std::string(name);
    });

TEST_F(LoginTest, RefusalsOfOtherShapes) {
  const struct {
    const char* name;
    Bytes reply;
    int code;
  } cases[] = {
      {"error address first",
       ByteWriter().Tlv(0x0001, "123456").Tlv(0x0004, "http://err").TlvBe16(0x0008, 0x0018).Take(),
       6},
      {"reason of one byte", ByteWriter().Tlv(0x0001, "123456").Tlv(0x0008, Bytes{0x05}).Take(), 7},
      {"reason of four bytes",
       ByteWriter().Tlv(0x0001, "123456").TlvBe32(0x0008, 0x00050000).Take(), 7},
      {"empty reason", ByteWriter().Tlv(0x0001, "123456").Tlv(0x0008, Bytes{}).Take(), 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    auto o = server.Options();
    o.authMode = AuthMode::Custom;
    o.customAuthReply = c.reply;
    server.SetOptions(o);
    client.SignOn(0, false);
    ASSERT_TRUE(WaitFor([&] { return log.size() >= 2; }));
    Settle();
    const std::string text = ErrorText(LANG_EN, c.code);
    EXPECT_EQ(log, (std::vector<std::string>{"error 6 " + text, "failed last=" + text}));
  }
}

TEST_F(LoginTest, TimeOutDuringTheLoginServerPhase) {
  auto o = server.Options();
  o.sendHello = false;  // accepts the connection, never answers
  server.SetOptions(o);
  client.SetTimeoutUnitMsForTesting(20);
  client.SetConnectionTimeout(30);
  client.SignOn(0, false);
  EXPECT_EQ(client.Timer().Interval(), 600u);
  EXPECT_TRUE(client.Timer().Armed());
  ASSERT_TRUE(WaitFor([&] { return log.size() >= 2; }));
  Settle();
  EXPECT_EQ(log, (std::vector<std::string>{"error 5 Connection timed out",
                                           "failed last=Connection timed out"}));
  EXPECT_FALSE(client.Timer().Armed());
  int conn = server.LastConnection(OscarRole::Login);
  EXPECT_TRUE(WaitFor([&] { return !server.IsOpen(conn); }));  // the link was closed
}

TEST_F(LoginTest, NoTimerWithoutATimeOutAndNoneAfterTheLoginServerPhase) {
  client.SetConnectionTimeout(0);
  client.SignOn(0, false);
  EXPECT_FALSE(client.Timer().Armed());
  ASSERT_TRUE(WaitFor([&] { return client.SignedOn(); }));
  client.SetConnectionTimeout(30);
  client.SignOn(0, false);
  EXPECT_TRUE(client.Timer().Armed());
  ASSERT_TRUE(WaitFor([&] { return client.SignedOn(); }));
  EXPECT_FALSE(client.Timer().Armed());
  client.Timer().FireForTesting();  // a late tick while disabled does nothing
  Settle(50);
  EXPECT_EQ(std::count(log.begin(), log.end(), "login signedOn=1"), 2);
  EXPECT_TRUE(client.SignedOn());
}

TEST_F(LoginTest, SignOffRaisesConnectionFailedTwiceWhenOnlineAndOnceWhenOffline) {
  SignOnAndWait();
  log.clear();
  client.SignOff();
  EXPECT_EQ(log, (std::vector<std::string>{"failed last=", "failed last="}));
  EXPECT_FALSE(client.SignedOn());
  log.clear();
  client.SignOff();
  EXPECT_EQ(log, (std::vector<std::string>{"failed last="}));
}

// Each way the server ends an online session ends it once; the client is
// then offline and the connection closed, so the bot's next minute logs in
// again. (Frames the link cannot read: status_test.)
TEST_F(LoginTest, EveryWayAnOnlineSessionEndsFailsOnce) {
  struct Case {
    const char* name;
    std::function<void(OscarServer&, int)> end;
    std::vector<std::string> expectedLog;
  };
  const std::vector<Case> cases = {
      {"server closes",
       [](OscarServer& s, int conn) { s.CloseConnection(conn); },
       {"failed last="}},
      {"channel 4",
       [](OscarServer& s, int conn) {
         s.SendFrame(conn, 4, ByteWriter().TlvBe16(0x0009, 1).Get());
       },
       {"failed last="}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SignOnAndWait();
    log.clear();
    const int conn = SessionConn();
    c.end(server, conn);
    ASSERT_TRUE(WaitFor([&] { return log.size() >= c.expectedLog.size(); }));
    EXPECT_TRUE(WaitFor([&] { return !server.IsOpen(conn); }));
    Settle();
    EXPECT_EQ(log, c.expectedLog);
    EXPECT_FALSE(client.SignedOn());
  }
}

// The server closing the connection before the login has completed fails
// the login once, like any other failure of it, so the bot tries again at
// its next minute rather than wait for a login that cannot come. The login
// server closing after its reply is the login's normal way on.
TEST_F(LoginTest, ServerClosingDuringTheLoginFailsItOnce) {
  struct Case {
    const char* name;
    AuthMode auth;
    bool sessionStartup;
    std::optional<OscarRole> closeAt;  // none: the server closes after its reply
  };
  for (const Case& c :
       {Case{"login server, before its reply", AuthMode::None, true, OscarRole::Login},
        Case{"session server, before the start-up", AuthMode::Success, false, OscarRole::Session},
        Case{"login server, after its reply", AuthMode::Success, true, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    OscarServerOptions options;
    options.authMode = c.auth;
    options.sessionStartup = c.sessionStartup;
    options.closeAfterAuthReply = !c.closeAt;
    server.SetOptions(options);
    const std::size_t seen = c.closeAt ? server.FramesOf(*c.closeAt).size() : 0;
    log.clear();
    client.SignOn(0, false);
    if (!c.closeAt) {
      EXPECT_TRUE(WaitFor([&] { return client.SignedOn(); }));
      Settle();
      EXPECT_EQ(log, std::vector<std::string>{"login signedOn=1"});
      continue;
    }
    // Once the client has spoken there (its login packet, or its cookie).
    ASSERT_TRUE(WaitFor([&] { return server.FramesOf(*c.closeAt).size() > seen; }));
    server.CloseConnection(server.LastConnection(*c.closeAt));
    ASSERT_TRUE(WaitFor([&] { return !log.empty(); })) << "nobody learnt of the failure";
    Settle();
    EXPECT_EQ(log, std::vector<std::string>{"failed last="});
    EXPECT_FALSE(client.SignedOn());
  }
}

// The failure carries its reason, so the owner's log line says why.
TEST_F(LoginTest, RefusedConnectionFailsWithItsReason) {
  const HeldLoopbackPort nobodyListens;
  client.SetICQPort(nobodyListens.Port());
  client.SignOn(0, false);
  ASSERT_TRUE(WaitFor([&] { return log.size() >= 2; }));
  Settle();
  EXPECT_EQ(log, (std::vector<std::string>{"error 0 Could not connect",
                                           "failed last=Could not connect"}));
}

TEST_F(LoginTest, UnresolvableServerReportsTheSocketError) {
  client.SetICQServer("no-such-host.invalid");
  client.SignOn(0, false);
  ASSERT_TRUE(WaitFor([&] { return log.size() >= 2; }, 30000));
  EXPECT_EQ(log, (std::vector<std::string>{"error 0 Could not resolve host",
                                           "failed last=Could not resolve host"}));
}

TEST_F(LoginTest, ErrorLanguageChoosesTheTextsOfTheClientAndTheLink) {
  auto o = server.Options();
  o.authMode = AuthMode::TooOften;
  server.SetOptions(o);
  client.SetErrorLanguage(LANG_DE);
  client.SignOn(0, false);
  ASSERT_TRUE(WaitFor([&] { return log.size() >= 2; }));
  EXPECT_EQ(log[0], "error 6 " + ErrorText(LANG_DE, 7));
  EXPECT_NE(log[0], "error 6 Too often logins");
}

TEST(ClientConstruction, DefaultsAndTheProcessWidePortRange) {
  TICQClient first;
  EXPECT_EQ(first.ICQServer(), "login.icq.com");
  EXPECT_EQ(first.ICQPort(), 5190);
  EXPECT_EQ(first.GatewayHost(), "http.proxy.icq.com");
  EXPECT_EQ(first.ProxyType(), P_NONE);
  EXPECT_EQ(first.ErrorLanguage(), LANG_EN);
  EXPECT_FALSE(first.SignedOn());
  EXPECT_TRUE(first.LastErrorText().empty());
  EXPECT_LT(first.FlapSequence(), 0xAAAA);
  // Each client has its own direct-connection port range.
  first.SetPortRangeFirst(4444);
  EXPECT_EQ(first.PortRangeFirst(), 4444);
  TICQClient second;
  EXPECT_EQ(first.PortRangeFirst(), 4444);
  EXPECT_EQ(second.PortRangeFirst(), 3000);
  EXPECT_EQ(second.PortRangeLast(), 50000);
  // Operations while offline send and report nothing.
  bool raised = false;
  first.OnError = [&](TICQClient*, TErrorType, const std::string&) { raised = true; };
  first.SendText(1, "x");
  first.ChangeStatus(0x11);
  first.KeepSessionAlive();
  EXPECT_FALSE(raised);
}

}  // namespace
}  // namespace kestrava::testing
