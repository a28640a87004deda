// The peer handshake as a peer sees it: a real loopback connection to the
// manager's port, a scripted peer on the other end.
#include <gtest/gtest.h>

#include <cstring>

#include "direct_fixture.h"

namespace kestrava::testing {
namespace {

std::uint32_t Le32(const PeerBytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

TEST_F(DirectTest, ValidHandshakeAnswersWithOwnInitAndKind3AndMakesContactReady) {
  Announce();
  PeerClient peer;
  ASSERT_TRUE(peer.Connect(manager->ListenPort()));
  ASSERT_TRUE(peer.SendInit(ValidInit()));

  auto ack = peer.ReadPacket();
  ASSERT_TRUE(ack);
  EXPECT_EQ(*ack, (PeerBytes{0x01, 0x00, 0x00, 0x00}));
  auto init = peer.ReadPacket();
  ASSERT_TRUE(init);
  ASSERT_EQ(init->size(), 48u);
  EXPECT_EQ((*init)[0], 0xFF);
  EXPECT_EQ(Le32(*init, 5), kPeerUIN);                    // the UIN it addresses
  EXPECT_EQ(Le32(*init, 11), manager->ListenPort());      // its port
  EXPECT_EQ(Le32(*init, 15), kOwnUIN);                    // its own UIN
  EXPECT_EQ(Le32(*init, 19), manager->OwnEntry().ExternalIP);
  EXPECT_EQ((*init)[27], 0x04);                           // connection type
  EXPECT_EQ(Le32(*init, 28), manager->ListenPort());
  const PeerBytes cookieBe(init->begin() + 32, init->begin() + 36);
  EXPECT_EQ(cookieBe, (PeerBytes{0x12, 0x34, 0x56, 0x78}));

  const PeerEntry* entry = manager->FindPeer(kPeerUIN);
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->Ready);
  ASSERT_NE(entry->Slots[0], nullptr);
  EXPECT_EQ(entry->Slots[0]->RemoteUIN(), kPeerUIN);

  // The peer's acknowledgement is not the session's business: forwarded
  // with length 3 and the contact's UIN.
  ASSERT_TRUE(peer.SendInitAck());
  ASSERT_TRUE(PumpMainThreadUntil([&] { return !forwarded.empty(); }, 10000));
  EXPECT_EQ(forwarded[0].length, 3u);
  EXPECT_EQ(forwarded[0].uin, kPeerUIN);

  ASSERT_TRUE(peer.SendInit2());
  auto init2 = peer.ReadPacket();
  ASSERT_TRUE(init2);
  ASSERT_EQ(init2->size(), 33u);
  EXPECT_EQ((*init2)[0], 0x03);
  EXPECT_EQ(PeerBytes(init2->begin() + 21, init2->begin() + 25), (PeerBytes{1, 0, 4, 0}));
  ASSERT_TRUE(PumpMainThreadUntil([&] { return entry->Ready; }, 10000));
  EXPECT_TRUE(errors.empty());
}

// Each way a peer init can be refused. `ackFirst`: the acknowledgement is
// queued before the checks (it may or may not leave before the close).
struct Refusal {
  const char* name;
  void (*mutate)(PeerIntro&);
  const char* text;  // expected error text, or null for none
  bool ackFirst;
};

const Refusal kRefusals[] = {
    {"unannounced sender", [](PeerIntro& s) { s.peerUIN = 333; }, nullptr, false},
    {"wrong cookie", [](PeerIntro& s) { s.cookie ^= 1; }, kDcTextSecurity, true},
    {"addressed to someone else", [](PeerIntro& s) { s.addressedUIN = 444; }, kDcTextSecurity,
     true},
    {"ports differ", [](PeerIntro& s) { s.port2 = s.port + 1; }, kDcTextSecurity, true},
    {"unsupported connection type", [](PeerIntro& s) { s.connectionType = 3; },
     kDcTextBadProxyType, true},
};

TEST_F(DirectTest, RefusedPeerInitsEndTheSessionWithTheirText) {
  Announce();
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.name);
    errors.clear();
    PeerClient peer;
    ASSERT_TRUE(peer.Connect(manager->ListenPort()));
    PeerIntro intro = ValidInit();
    r.mutate(intro);
    ASSERT_TRUE(peer.SendInit(intro));
    ASSERT_TRUE(peer.WaitClosed());
    auto first = peer.ReadPacket(0);
    if (r.ackFirst) {
      if (first) {
        EXPECT_EQ(*first, (PeerBytes{0x01, 0x00, 0x00, 0x00}));
      }
      EXPECT_FALSE(peer.ReadPacket(0)) << "no init may follow a refusal";
    } else {
      EXPECT_FALSE(first) << "nothing may be sent to an unannounced sender";
    }
    if (r.text != nullptr) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], r.text);
    } else {
      EXPECT_TRUE(errors.empty());
    }
    EXPECT_TRUE(WaitSessions(0));
    const PeerEntry* e = manager->FindPeer(kPeerUIN);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Slots[0], nullptr);
    EXPECT_FALSE(e->Ready);
  }
}

TEST_F(DirectTest, OldProtocolVersionIsReportedButTheHandshakeCompletes) {
  Announce();
  PeerClient peer;
  ASSERT_TRUE(peer.Connect(manager->ListenPort()));
  PeerIntro intro = ValidInit();
  intro.version = 6;
  std::string why;
  ASSERT_TRUE(peer.Handshake(intro, &why)) << why;
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], kDcTextBadVersion);
}

TEST_F(DirectTest, ShortPeerInitIsAPacketErrorAndTheSessionStays) {
  Announce();
  PeerClient peer;
  ASSERT_TRUE(peer.Connect(manager->ListenPort()));
  PeerBytes init = PeerInitPacket(ValidInit());
  init.resize(30);  // stops inside the connection type's neighbourhood
  ASSERT_TRUE(peer.SendPacket(init));
  ASSERT_TRUE(PumpMainThreadUntil([&] { return !errors.empty(); }, 10000));
  EXPECT_EQ(errors[0], kDcTextPacketError);
  EXPECT_TRUE(peer.QuietFor(100));
  EXPECT_EQ(manager->FindPeer(kPeerUIN)->Slots[0], nullptr);
  // Not consumed: passed on with length 3.
  ASSERT_EQ(forwarded.size(), 1u);
  EXPECT_EQ(forwarded[0].length, 3u);
  EXPECT_EQ(forwarded[0].uin, 0u);
  // The session still answers a full init afterwards.
  std::string why;
  EXPECT_TRUE(peer.Handshake(ValidInit(), &why)) << why;
}

TEST_F(DirectTest, FailedInitDoesNotPushOutTheContactsLiveSession) {
  Announce();
  auto good = ReadyPeer();
  PeerClient intruder;
  ASSERT_TRUE(intruder.Connect(manager->ListenPort()));
  PeerIntro intro = ValidInit();
  intro.cookie = 0xDEADBEEF;
  ASSERT_TRUE(intruder.SendInit(intro));
  ASSERT_TRUE(intruder.WaitClosed());
  const PeerEntry* e = manager->FindPeer(kPeerUIN);
  EXPECT_NE(e->Slots[0], nullptr);
  EXPECT_TRUE(e->Ready);
  EXPECT_TRUE(good->QuietFor(50));
}

TEST_F(DirectTest, BoundSessionCannotTakeOnAnotherContact) {
  Announce();
  Announce(333, 0x3333);
  auto peer = ReadyPeer();
  ASSERT_TRUE(peer->SendInit(ValidInit(333, 0x3333)));
  ASSERT_TRUE(peer->WaitClosed());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], kDcTextSecurity);
  EXPECT_EQ(manager->FindPeer(kPeerUIN)->Slots[0], nullptr);
  EXPECT_FALSE(manager->FindPeer(kPeerUIN)->Ready);
  EXPECT_EQ(manager->FindPeer(333)->Slots[0], nullptr);
}

TEST_F(DirectTest, SecondConnectionFromTheContactReplacesTheFirst) {
  Announce();
  auto first = ReadyPeer();
  const TicqBaseDC* before = manager->FindPeer(kPeerUIN)->Slots[0];
  PeerClient second;
  ASSERT_TRUE(second.Connect(manager->ListenPort()));
  ASSERT_TRUE(second.SendInit(ValidInit()));
  ASSERT_TRUE(second.ReadPacket());  // acknowledgement
  ASSERT_TRUE(second.ReadPacket());  // its init
  EXPECT_TRUE(first->WaitClosed());
  const PeerEntry* e = manager->FindPeer(kPeerUIN);
  EXPECT_NE(e->Slots[0], before);
  EXPECT_NE(e->Slots[0], nullptr);
  EXPECT_FALSE(e->Ready) << "Ready belongs to the new session, which has not sent kind 3";
  EXPECT_TRUE(WaitSessions(1));
}

TEST_F(DirectTest, EveryPacketIsShownToTheDumpInBothDirections) {
  Announce();
  auto peer = ReadyPeer();
  // Received: init (48) and kind 3 (33), whole frames with prefix.
  std::vector<std::size_t> in, out;
  for (const auto& d : dumps) {
    const std::size_t len = d.bytes.size();
    ASSERT_GE(len, 2u);
    EXPECT_EQ(len, (d.bytes[0] | (d.bytes[1] << 8)) + 2u) << "prefix and data";
    (d.incoming ? in : out).push_back(len);
  }
  EXPECT_EQ(in, (std::vector<std::size_t>{50, 6, 35}));
  EXPECT_EQ(out, (std::vector<std::size_t>{6, 50, 35}));
  // Sent packets carry the peer's UIN; the first received one is still provisional.
  EXPECT_EQ(dumps.front().uin, 0u);
  EXPECT_EQ(dumps.back().uin, kPeerUIN);
}

}  // namespace
}  // namespace kestrava::testing
