// The client's wiring point for direct connections, with a recording manager
// in place of the real one: what the login status advertises, which contacts
// are registered, and the warning for an unknown connection kind.
#include <gtest/gtest.h>

#include "icq/client_fixture.h"
#include <algorithm>

#include "net/ICQSock.h"
#include "support/held_port.h"
#include "support/peers.h"

namespace kestrava::testing {
namespace {

struct RecordingManager : IDirectConnections {
  std::vector<std::string>* calls;
  explicit RecordingManager(std::vector<std::string>* c) : calls(c) {}
  std::uint16_t ListenPort() const override { return 4567; }
  void AddOrUpdatePeer(std::uint32_t uin, std::uint32_t cookie, std::uint32_t ext, std::uint32_t in,
                       std::uint16_t port) override {
    calls->push_back("peer " + std::to_string(uin) + " " + std::to_string(cookie) + " " +
                     AddressToText(ext) + " " + AddressToText(in) + " " + std::to_string(port));
  }
  void RemovePeer(std::uint32_t uin) override { calls->push_back("remove " + std::to_string(uin)); }
  void SetOwnCookie(std::uint32_t cookie) override {
    calls->push_back("own cookie " + std::to_string(cookie));
  }
};

class DirectWiringTest : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    directFactory = [this](TICQClient&) {
      ++made;
      return std::make_unique<RecordingManager>(&calls);
    };
    client.SetDisableDirectConnections(false);
  }
  // TLV 0x000C (direct-connection data) with the given connection kind.
  static Bytes DcTlv(std::uint8_t kind) {
    return ByteWriter()
        .Tlv(0x000C, ByteWriter()
                         .Raw({10, 0, 0, 7})
                         .Be32(5000)
                         .U8(kind)
                         .Be16(8)
                         .Le32(0x1234)
                         .Zeros(8)
                         .Be32(1)
                         .Be32(2)
                         .Zeros(6)
                         .Get())
        .Take();
  }
  int made = 0;
  std::vector<std::string> calls;
};

TEST_F(DirectWiringTest, LoginStatusAdvertisesTheManager) {
  SignOnAndWait();
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(client.HasDirectManager());
  auto session = server.FramesOf(OscarRole::Session);
  const Bytes status = session[13].SnacBody();
  // TLV 6, TLV 8, then TLV C: local address, port 4567, kind 04, version 8, cookie.
  ASSERT_EQ(status.size(), 14u + 4 + 37);
  const std::uint32_t local = LocalAddress();
  const auto* a = reinterpret_cast<const std::uint8_t*>(&local);
  EXPECT_EQ(Hex(Bytes(status.begin() + 14, status.begin() + 18)), "00 0c 00 25");
  EXPECT_EQ(Hex(Bytes(status.begin() + 18, status.begin() + 22)), Hex(Bytes(a, a + 4)));
  EXPECT_EQ(Hex(Bytes(status.begin() + 22, status.begin() + 29)), "00 00 11 d7 04 00 08");

  // Through a proxy the port is 0; a new sign-on makes a new manager.
  client.SetProxyType(P_SOCKS5);
  client.SetProxyHost("127.0.0.1");
  const HeldLoopbackPort nobodyListens;
  client.SetProxyPort(nobodyListens.Port());  // the login fails
  client.SignOn(0, false);
  EXPECT_EQ(made, 2);
}

TEST_F(DirectWiringTest, ContactsComingOnlineAreRegisteredOrWarnedAbout) {
  client.SetContactList({"2001", "2002", "2003", "2004", "2006", "2007"});
  SignOnAndWait();
  log.clear();
  calls.clear();
  const Bytes external = ByteWriter().Tlv(0x000A, Bytes{1, 2, 3, 4}).Take();
  Deliver(OnlineSnac("2001", {DcTlv(4), external}));
  Deliver(OnlineSnac("2002", {DcTlv(2), ByteWriter().Tlv(0x000A, Bytes{1, 2, 3, 5}).Take()}));
  Deliver(OnlineSnac("2003", {DcTlv(1), ByteWriter().Tlv(0x000A, Bytes{1, 2, 3, 6}).Take()}));
  // TLV 0x000A before 0x000C is judged with kind 0.
  Deliver(OnlineSnac("2004", {ByteWriter().Tlv(0x000A, Bytes{1, 2, 3, 7}).Take(), DcTlv(4)}));
  // Not on the contact list: never a peer, whatever the server reports.
  Deliver(OnlineSnac("2005", {DcTlv(4), external}));
  Deliver(OnlineSnac("2005", {DcTlv(4)}));
  // No TLV 0x000A, as servers in use today send it: the internal address is
  // the peer's address. A kind that takes no connections is left alone.
  Deliver(OnlineSnac("2006", {DcTlv(4)}));
  Deliver(OnlineSnac("2007", {DcTlv(1)}));
  Deliver(OnlineSnac("2008", {}));  // a report that ends the list
  const std::string warning =
      "error 2 Cannot establish direct connection because remote client uses unknown proxy type";
  ASSERT_TRUE(WaitFor([&] { return calls.size() == 3; }));
  Settle();
  EXPECT_EQ(std::count(log.begin(), log.end(), warning), 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"peer 2001 4660 1.2.3.4 10.0.0.7 5000",
                                             "peer 2002 4660 1.2.3.5 10.0.0.7 5000",
                                             "peer 2006 4660 10.0.0.7 10.0.0.7 5000"}));
  EXPECT_TRUE(client.SignedOn());
}

TEST_F(DirectWiringTest, TheManagerLearnsTheAnnouncedCookie) {
  SignOnAndWait();
  auto session = server.FramesOf(OscarRole::Session);
  const Bytes status = session[13].SnacBody();
  ASSERT_EQ(status.size(), 14u + 4 + 37);
  const std::uint32_t announced =
      (std::uint32_t{status[29]} << 24) | (status[30] << 16) | (status[31] << 8) | status[32];
  EXPECT_EQ(calls, (std::vector<std::string>{"own cookie " + std::to_string(announced)}));
}

TEST_F(DirectWiringTest, ContactsAddedAndRemovedWhileSignedOnReachTheServerAndTheManager) {
  client.SetContactList({"2001"});
  SignOnAndWait();
  const auto login = server.FramesOf(OscarRole::Session);
  const auto listed = std::find_if(login.begin(), login.end(),
                                   [](const OscarFrame& f) { return f.IsSnac(0x0003, 0x0004); });
  ASSERT_NE(listed, login.end());
  EXPECT_EQ(Hex(listed->SnacBody()), "04 32 30 30 31");
  calls.clear();
  const std::size_t before = SessionFrameCount();
  client.RemoveContact("2001");
  client.AddContact("2002");
  client.AddContact("2002");       // already listed: nothing more
  client.AddContact("not a uin");  // nothing
  client.RemoveContact("2003");    // not listed: nothing for the server
  auto frames = SessionFramesAfter(before, 2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(frames[0].IsSnac(0x0003, 0x0005));
  EXPECT_EQ(Hex(frames[0].SnacBody()), "04 32 30 30 31");
  EXPECT_TRUE(frames[1].IsSnac(0x0003, 0x0004));
  EXPECT_EQ(Hex(frames[1].SnacBody()), "04 32 30 30 32");
  Settle();
  EXPECT_EQ(SessionFrameCount(), before + 2);
  EXPECT_EQ(client.ContactList(), (std::vector<std::string>{"2002"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"remove 2001", "remove 2003"}));

  // The old contact's reports no longer make it a peer; the new one's do.
  Deliver(OnlineSnac("2001", {DcTlv(4)}));
  Deliver(OnlineSnac("2002", {DcTlv(4)}));
  ASSERT_TRUE(WaitFor([&] { return calls.size() == 3; }));
  EXPECT_EQ(calls[2], "peer 2002 4660 10.0.0.7 10.0.0.7 5000");
}

TEST_F(DirectWiringTest, DisabledMeansNoManager) {
  client.SetDisableDirectConnections(true);
  SignOnAndWait();
  EXPECT_EQ(made, 0);
  Deliver(OnlineSnac("2005", {ByteWriter().Tlv(0x000A, Bytes{1, 2, 3, 7}).Take()}));
  Deliver(IncomingPlainMessage("9", FromText("sync")));
  WaitLog("msg 9 sync");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(log, (std::vector<std::string>{"login signedOn=1", "msg 9 sync"}));
}

}  // namespace
}  // namespace kestrava::testing
