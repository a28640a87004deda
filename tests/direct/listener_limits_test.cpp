// The listener's limits on connections whose peer has not introduced itself:
// at most 16 at once and 4 from one address (further ones are closed as soon
// as they are accepted), each closed 30 s after its acceptance; the
// contact's own connection still gets in once the silent ones are gone.
// Peers at several addresses are played from 127.0.0.x.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "direct_fixture.h"

namespace kestrava::testing {
namespace {

class ListenerLimitsTest : public DirectTest {
 protected:
  // A connection from 127.0.0.<host> that says nothing, once the manager
  // has either taken it or closed it.
  std::unique_ptr<PeerClient> Silent(std::uint8_t host) {
    auto peer = std::make_unique<PeerClient>();
    const std::size_t before = manager->SessionCount();
    EXPECT_TRUE(peer->Connect(manager->ListenPort(), 10000, host));
    EXPECT_TRUE(PumpMainThreadUntil(
        [&] { return manager->SessionCount() > before || peer->ClosedNow(); }, 10000));
    return peer;
  }
  // Opens `perHost` silent connections from each host in [first, last].
  void Flood(std::uint8_t first, std::uint8_t last, int perHost) {
    for (int host = first; host <= last; ++host)
      for (int i = 0; i < perHost; ++i) silent.push_back(Silent(static_cast<std::uint8_t>(host)));
  }
  std::size_t ClosedCount() {
    std::size_t n = 0;
    for (auto& p : silent) n += p->ClosedNow() ? 1 : 0;
    return n;
  }

  std::vector<std::unique_ptr<PeerClient>> silent;
};

TEST_F(ListenerLimitsTest, AtMostFourWaitFromOneAddress) {
  Flood(2, 2, 4);
  EXPECT_EQ(manager->WaitingCount(), 4u);
  auto fifth = Silent(2);
  ASSERT_TRUE(fifth->WaitClosed());
  EXPECT_FALSE(fifth->ReadPacket(0)) << "closed without a byte";
  EXPECT_EQ(manager->WaitingCount(), 4u);
  // Another address still gets in; the four keep waiting.
  auto other = Silent(3);
  EXPECT_FALSE(other->ClosedNow());
  EXPECT_EQ(manager->WaitingCount(), 5u);
  for (auto& p : silent) EXPECT_FALSE(p->ClosedNow());
}

TEST_F(ListenerLimitsTest, AtMostSixteenWaitEachForThirtySecondsThenTheContactGetsIn) {
  Announce();
  const std::uint32_t accepted = tick;
  // 40 silent connections, 4 from each of 10 addresses: 16 wait, the rest
  // are closed at once without a byte.
  Flood(10, 19, 4);
  EXPECT_EQ(manager->WaitingCount(), 16u);
  EXPECT_EQ(manager->SessionCount(), 16u);
  ASSERT_TRUE(PumpMainThreadUntil([&] { return ClosedCount() == 24; }, 10000));
  for (std::size_t i = 0; i < 16; ++i) EXPECT_FALSE(silent[i]->ClosedNow()) << i;
  for (std::size_t i = 16; i < silent.size(); ++i) EXPECT_FALSE(silent[i]->ReadPacket(0)) << i;
  // While they wait, even the contact is turned away.
  {
    PeerClient early;
    ASSERT_TRUE(early.Connect(manager->ListenPort()));
    ASSERT_TRUE(early.WaitClosed());
  }

  // Keeping the line busy does not extend the time: what counts is the
  // acceptance.
  tick = accepted + 20000;
  ASSERT_TRUE(silent[0]->SendPacket({0x05, 0x00}));
  PumpMainThreadUntil([] { return false; }, 50);
  tick = accepted + kDcIntroductionLimitMs;
  manager->SweepIdle();
  EXPECT_EQ(manager->WaitingCount(), 16u);
  tick = accepted + kDcIntroductionLimitMs + 1;
  manager->SweepIdle();
  EXPECT_EQ(manager->WaitingCount(), 0u);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_TRUE(silent[i]->WaitClosed()) << i;

  // The contact's connection opens, and once introduced it no longer
  // counts: sixteen more may wait beside it, and 30 s do not end it.
  auto contact = ReadyPeer();
  EXPECT_TRUE(manager->FindPeer(kPeerUIN)->Ready);
  silent.clear();
  Flood(30, 33, 4);
  EXPECT_EQ(manager->WaitingCount(), 16u);
  EXPECT_EQ(ClosedCount(), 0u);
  tick += kDcIntroductionLimitMs + 1;
  manager->SweepIdle();
  EXPECT_EQ(manager->WaitingCount(), 0u);
  EXPECT_TRUE(manager->FindPeer(kPeerUIN)->Ready);
  EXPECT_TRUE(contact->QuietFor(50));
}

}  // namespace
}  // namespace kestrava::testing
