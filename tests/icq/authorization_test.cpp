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
      // Fewer fields: the reason follows the last separator; more: the fifth.
      {0x0006, ByteWriter().Lnts("\xFEplease").Take(), "authreq 200002 please"},
      {0x0006,
       ByteWriter()
           .Lnts("a\xFE"
                 "b\xFEwhy")
           .Take(),
       "authreq 200002 why"},
      {0x0006,
       ByteWriter()
           .Lnts("\xFE\xFE\xFE\xFE"
                 "1\xFE"
                 "a\xFE"
                 "b")
           .Take(),
       "authreq 200002 a\xFE"
       "b"},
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

// Typed messages as a real server delivered them (sender 100012, bot
// 100011): the sender's user-info block of six TLVs (four in the server's
// own restatement) stands before TLV 0x0005. Each raises its event once;
// cut short anywhere, in the block, before TLV 0x0005, in its header or by
// its last byte, none raises anything.
TEST_F(AuthorizationTest, RealServersTypedMessagesRaiseTheirEventsAndCutShortNothing) {
  struct Case {
    const char* name;
    const char* hex;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"grant as the owner's client sent it",
       "00040007000080000000000039f50000cada00040631303030313200000006000300046b241b5800010002"
       "00510006000400000000000c00257f0000010000a474040008000000000000005000000003ffffff420007"
       "0100040000000000000d0050094613444c7f11d18222444553540000094613494c7f11d182224445535400"
       "000946134e4c7f11d18222444553540000636c696d6da920522e4b2e20000701006d49435120a920522e4b"
       "2e2000070100001e0004000000000005000aac860100080002000300",
       "authresp 100012 yes \x03"},
      {"grant as the server restated it",
       "0004000700008000000018f21aeed9edb7b80004063130303031320000000400030004886e090000010002"
       "00100006000400000000001e00040000000000050008ac86010008000000",
       "authresp 100012 yes "},
      {"request from the owner's client",
       "00040007000080000000000096210000d7ff00040631303030313200000006000300046b241ce400010002"
       "00510006000400000000000c00257f0000010000a474040008000000000000005000000003ffffff420007"
       "0100040000000000000d0050094613444c7f11d18222444553540000094613494c7f11d182224445535400"
       "000946134e4c7f11d18222444553540000636c696d6da920522e4b2e20000701006d49435120a920522e4b"
       "2e2000070100001e00040000000000050010ac86010006000800fe706c6561736500",
       "authreq 100012 please"},
      {"request as the server restated it",
       "00040007000080000000000000000000000000040631303030313200000006000300046b241ce400010002"
       "00510006000400000000000c00257f0000010000a474040008000000000000005000000003ffffff420007"
       "0100040000000000000d0050094613444c7f11d18222444553540000094613494c7f11d182224445535400"
       "000946134e4c7f11d18222444553540000636c696d6da920522e4b2e20000701006d49435120a920522e4b"
       "2e2000070100001e00040000000000050016ac86010006000e00fefefefe31fe3f706c6561736500",
       "authreq 100012 ?please"},
      {"you were added",
       "00040007000080000000000066a000008c4b00040631303030313200000006000300046b241ce400010002"
       "00510006000400000000000c00257f0000010000a474040008000000000000005000000003ffffff420007"
       "0100040000000000000d0050094613444c7f11d18222444553540000094613494c7f11d182224445535400"
       "000946134e4c7f11d18222444553540000636c696d6da920522e4b2e20000701006d49435120a920522e4b"
       "2e2000070100001e0004000000000005000aac8601000c0002000300",
       "added 100012"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes whole = FromHex(c.hex);
    log.clear();
    DeliverAndSettle(whole);
    EXPECT_EQ(log, std::vector<std::string>{c.expected});
    // Where TLV 0x0005 starts: the frame ends with it.
    std::size_t tlv5 = whole.size();
    for (std::size_t at = 0; at + 4 <= whole.size(); ++at)
      if (whole[at] == 0 && whole[at + 1] == 5 &&
          at + 4 + (whole[at + 2] << 8 | whole[at + 3]) == whole.size()) {
        tlv5 = at;
        break;
      }
    ASSERT_LT(tlv5, whole.size());
    for (const std::size_t length : {std::size_t{40}, tlv5, tlv5 + 2, whole.size() - 1}) {
      log.clear();
      DeliverAndSettle(Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
      EXPECT_EQ(log, std::vector<std::string>{}) << "cut to " << length << " bytes";
    }
  }
}

TEST_F(AuthorizationTest, TruncatedRefusalsAndGrantsRaiseNothingForTheirCutPart) {
  // A refusal list cut inside a UIN, and a (13,15) without its UIN.
  DeliverAndSettle(Snac(0x0003, 0x000A, ByteWriter().Text8("200002").U8(9).Raw("12").Get()));
  DeliverAndSettle(Snac(0x0013, 0x0015, {}));
  EXPECT_EQ(log, (std::vector<std::string>{"refused 200002"}));
}

}  // namespace
}  // namespace kestrava::testing
