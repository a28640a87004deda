// What the manager does with presence blocks that name no reachable peer,
// and how it reports the connections it refuses: one line each, with the
// reason, a few a window at most, nothing sent to the peer.
#include "direct_fixture.h"

namespace kestrava::testing {
namespace {

class RefusalTest : public DirectTest {
 protected:
  void SetUp() override {
    DirectTest::SetUp();
    manager->OnRefusal = [this](const std::string& line) { refusals.push_back(line); };
  }
  // Connects, introduces itself with `intro` and waits to be closed on
  // without a byte.
  void Refused(const PeerIntro& intro) {
    PeerClient peer;
    ASSERT_TRUE(peer.Connect(manager->ListenPort()));
    ASSERT_TRUE(peer.SendInit(intro));
    ASSERT_TRUE(peer.WaitClosed());
    EXPECT_FALSE(peer.ReadPacket(0));
  }
  std::vector<std::string> refusals;
};

TEST_F(RefusalTest, BlocksWithoutAnAddressOrAPortRegisterNothingAndReplaceNoGoodEntry) {
  const struct {
    const char* name;
    std::uint32_t external, internal;
    std::uint16_t port;
  } placeholders[] = {
      {"all zero", 0, 0, 0}, {"no port", 0x0100007F, 0x0100007F, 0}, {"no address", 0, 0, 4000}};
  for (const auto& p : placeholders) {
    SCOPED_TRACE(p.name);
    manager->AddOrUpdatePeer(kPeerUIN, 0, p.external, p.internal, p.port);
    EXPECT_EQ(manager->PeerCount(), 0u);
  }
  // A real block, a ready session on it, then the placeholder again: the
  // entry and its session stay as they were.
  Announce();
  auto peer = ReadyPeer();
  for (const auto& p : placeholders)
    manager->AddOrUpdatePeer(kPeerUIN, 0, p.external, p.internal, p.port);
  const PeerEntry* e = manager->FindPeer(kPeerUIN);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Cookie, kPeerCookie);
  EXPECT_EQ(e->Port, 4000);
  EXPECT_TRUE(e->Ready);
  EXPECT_NE(e->Slots[0], nullptr);
  EXPECT_TRUE(peer->QuietFor(50));
  // Cookie 0 with an address and a port is a real block (widely used
  // clients announce it): it registers the contact.
  manager->AddOrUpdatePeer(333, 0, 0x0100007F, 0x0100007F, 4100);
  EXPECT_NE(manager->FindPeer(333), nullptr);
}

TEST_F(RefusalTest, EachRefusalIsReportedWithItsReason) {
  Announce();
  PeerIntro wrongAddressee = ValidInit();
  wrongAddressee.addressedUIN = kOwnUIN + 1;
  PeerIntro wrongPort = ValidInit();
  wrongPort.port2 = 4001;
  PeerIntro badType = ValidInit();
  badType.connectionType = 3;
  const struct {
    PeerIntro intro;
    const char* reason;
  } cases[] = {
      {ValidInit(kPeerUIN + 1), "unknown contact"},
      {ValidInit(kPeerUIN, kPeerCookie ^ 1), "wrong cookie"},
      {wrongAddressee, "wrong address"},
      {wrongPort, "wrong port"},
      {badType, "unsupported connection type 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    refusals.clear();
    tick += kDcRefusalWindowMs;  // a window of its own
    Refused(c.intro);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].rfind("Direct connection from 127.0.0.1 (UIN " +
                                    std::to_string(c.intro.peerUIN) + ") refused: ",
                                0),
              0u)
        << refusals[0];
    EXPECT_NE(refusals[0].find(c.reason), std::string::npos) << refusals[0];
  }
}

TEST_F(RefusalTest, AFloodIsReportedAFewTimesAWindowAndCountedInTheNextReport) {
  for (int i = 0; i < kDcRefusalReportsPerWindow + 4; ++i) Refused(ValidInit(kPeerUIN + 1));
  ASSERT_EQ(refusals.size(), static_cast<std::size_t>(kDcRefusalReportsPerWindow));
  tick += kDcRefusalWindowMs;
  Refused(ValidInit(kPeerUIN + 1));
  ASSERT_EQ(refusals.size(), static_cast<std::size_t>(kDcRefusalReportsPerWindow) + 1);
  EXPECT_NE(refusals.back().find("(4 more refused before, not reported)"), std::string::npos)
      << refusals.back();
}

}  // namespace
}  // namespace kestrava::testing
