// Authorization between contacts: the requests and grants the client sends
// (typed messages, checked byte for byte), the contact announced once more,
// and the refusals, requests, grants and notices it reads from the server.
#include <gtest/gtest.h>

#include "icq/client_fixture.h"

namespace kestrava::testing {
namespace {

class AuthorizationTest : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    client.OnAuthRequest = [this](TICQClient*, const std::string& u, const std::string& r) {
      log.push_back("authreq " + u + " " + r);
    };
    client.OnAuthResponse = [this](TICQClient*, const std::string& u, bool g,
                                   const std::string& r) {
      log.push_back("authresp " + u + (g ? " yes " : " no ") + r);
    };
    client.OnAddedYou = [this](TICQClient*, const std::string& u) { log.push_back("added " + u); };
    client.OnBuddyRefused = [this](TICQClient*, const std::string& u) {
      log.push_back("refused " + u);
    };
    client.SetContactList({"200002"});
    SignOnAndWait();
    log.clear();
    dumps.clear();
  }
  // The SNAC body of the one frame the client sends for `send`.
  Bytes SentBody(const std::function<void()>& send) {
    const std::size_t from = SessionFrameCount();
    send();
    const std::vector<OscarFrame> frames = SessionFramesAfter(from, 1);
    if (frames.empty()) return {};
    EXPECT_TRUE(frames[0].channel == 2);
    return frames[0].data;
  }
};

TEST_F(AuthorizationTest, RequestAndGrantAreTypedMessagesWithTheirTextLengthCountingTheZero) {
  // The cookie's second half is random; the rest is fixed.
  const Bytes grant = SentBody([&] { client.SendAuthGrant(200002); });
  ASSERT_EQ(grant.size(), 10u + 8u + 2u + 7u + 4u + 9u + 4u);
  EXPECT_EQ(Hex(Bytes(grant.begin(), grant.begin() + 10)), "00 04 00 06 00 00 00 00 00 00");
  EXPECT_EQ(Hex(Bytes(grant.begin() + 10, grant.begin() + 14)), "00 00 00 00");
  // Channel 4, "200002", TLV 5 = bot UIN LE32, type 08, flags 00, length 1, the zero; TLV 6 empty.
  EXPECT_EQ(Hex(Bytes(grant.begin() + 18, grant.end())),
            "00 04 06 32 30 30 30 30 32 00 05 00 09 40 e2 01 00 08 00 01 00 00 00 06 00 00");

  const Bytes request = SentBody([&] { client.SendAuthRequest(200002, "let me in"); });
  const std::string fields =
      "\xFE\xFE\xFE\xFE"
      "0\xFE"
      "let me in";
  ByteWriter value;
  value.Le32(kBotUin).U8(0x06).U8(0x00).Le16(fields.size() + 1).Raw(fields).U8(0);
  const Bytes tail =
      ByteWriter().Be16(4).Text8("200002").Tlv(0x0005, value.Get()).Tlv(0x0006, "").Take();
  ASSERT_GE(request.size(), 18u);
  EXPECT_EQ(Hex(Bytes(request.begin() + 18, request.end())), Hex(tail));
}

TEST_F(AuthorizationTest, AnnounceContactSendsTheListedContactOnceMoreAndNothingElse) {
  const Bytes add = SentBody([&] { client.AnnounceContact("200002"); });
  EXPECT_EQ(Hex(add), Hex(Snac(0x0003, 0x0004, ByteWriter().Text8("200002").Get())));
  // Not on the list, or not a number: nothing is sent.
  const std::size_t from = SessionFrameCount();
  client.AnnounceContact("300003");
  client.AnnounceContact("owner");
  Settle(100);
  EXPECT_EQ(SessionFrameCount(), from);
}

TEST_F(AuthorizationTest, NothingIsSentWhileNotSignedOn) {
  client.SignOff();
  const std::size_t from = server.FrameCount();
  client.SendAuthRequest(200002, "x");
  client.SendAuthGrant(200002);
  client.AnnounceContact("200002");
  Settle(100);
  EXPECT_EQ(server.FrameCount(), from);
}

TEST_F(AuthorizationTest, RefusalsRequestsGrantsAndNoticesRaiseTheirEvents) {
  // SNAC(03,0A) names each refused contact.
  DeliverAndSettle(Snac(0x0003, 0x000A, ByteWriter().Text8("200002").Text8("7").Get(), 0, 9));
  // Typed messages: a request with its fields (only the reason is passed
  // on), a request without them, grants in both forms the server delivers,
  // a denial and a "you were added" notice.
  struct Case {
    std::uint16_t type;
    Bytes lnts;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0x0006,
       ByteWriter()
           .Lnts("nick\xFE\xFE\xFE"
                 "a@b\xFE"
                 "1\xFEplease")
           .Take(),
       "authreq 200002 please"},
      {0x0006, ByteWriter().Lnts("bare").Take(), "authreq 200002 bare"},
      {0x0008, FromHex("02 00 03 00"), "authresp 200002 yes \x03"},
      {0x0008, FromHex("00 00"), "authresp 200002 yes "},
      {0x0007, ByteWriter().Lnts("no").Take(), "authresp 200002 no no"},
      {0x000C, FromHex("00 00"), "added 200002"},
      {0x0108, FromHex("00 00"), "authresp 200002 yes "},  // flags do not change the type
  };
  for (const Case& c : cases) DeliverAndSettle(IncomingTypedMessage("200002", c.type, c.lnts));
  // SNAC(13,15): future authorization granted.
  DeliverAndSettle(Snac(0x0013, 0x0015, ByteWriter().Text8("200002").Text16("ok").Be16(0).Get()));
  // A grant stored while offline comes as an offline message.
  DeliverAndSettle(
      MetaReply(kBotUin, 0x0041, 2, OfflineMessageBody(200002, 2026, 3, 7, 9, 5, 0x0008, "")));
  std::vector<std::string> expected = {"refused 200002", "refused 7"};
  for (const Case& c : cases) expected.push_back(c.expected);
  expected.push_back("authresp 200002 yes ok");
  expected.push_back("authresp 200002 yes ");
  EXPECT_EQ(log, expected);
}

TEST_F(AuthorizationTest, TruncatedRefusalsAndGrantsRaiseNothingForTheirCutPart) {
  // A refusal list cut inside a UIN, and a (13,15) without its UIN.
  DeliverAndSettle(Snac(0x0003, 0x000A, ByteWriter().Text8("200002").U8(9).Raw("12").Get()));
  DeliverAndSettle(Snac(0x0013, 0x0015, {}));
  EXPECT_EQ(log, (std::vector<std::string>{"refused 200002"}));
}

}  // namespace
}  // namespace kestrava::testing
