// The peer handshake as a peer sees it: a real loopback connection to the
// manager's port, a scripted peer on the other end.
#include <gtest/gtest.h>

#include <cstring>

#include "direct_fixture.h"
#include "sim/OscarPackets.h"

namespace kestrava::testing {
namespace {

void PutLe32(PeerBytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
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
  // Every byte of the answering init, as the peer reads it.
  PeerBytes expected{0xFF, 0x08, 0x00, 0x2B, 0x00};
  PutLe32(expected, kPeerUIN);  // the UIN it addresses
  expected.insert(expected.end(), {0x00, 0x00});
  PutLe32(expected, manager->ListenPort());
  PutLe32(expected, kOwnUIN);
  PutLe32(expected, manager->OwnEntry().ExternalIP);  // first octet first
  PutLe32(expected, manager->OwnEntry().InternalIP);
  expected.push_back(0x04);  // connection type
  PutLe32(expected, manager->ListenPort());
  expected.insert(expected.end(), {0x12, 0x34, 0x56, 0x78});  // the cookie, high byte first
  expected.insert(expected.end(), {0x50, 0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(*init, expected);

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
  // The accepting side's packet of kind 3.
  EXPECT_EQ(*init2, (PeerBytes{0x03,                             //
                               0x0A, 0, 0, 0, 0x01, 0, 0x00, 0,  //
                               0x01, 0, 0, 0, 0x00, 0, 0x00, 0,  //
                               0x00, 0, 0, 0, 0x01, 0, 0x04, 0,  //
                               0x00, 0, 0, 0, 0x00, 0, 0x00, 0}));
  ASSERT_TRUE(PumpMainThreadUntil([&] { return entry->Ready; }, 10000));
  EXPECT_TRUE(errors.empty());
}

// The cookie this side announced in its login status, for the tests of the
// convention of widely used clients.
constexpr std::uint32_t kOwnCookie = 0x0A0B0C0D;

// Each way a peer init can be refused. Nothing at all is sent to a refused
// peer, not even the acknowledgement.
struct Refusal {
  const char* name;
  void (*mutate)(PeerIntro&);
  const char* text;  // expected error text, or null for none
};

const Refusal kRefusals[] = {
    {"unannounced sender", [](PeerIntro& s) { s.peerUIN = 333; }, nullptr},
    {"wrong cookie", [](PeerIntro& s) { s.cookie ^= 1; }, kDcTextSecurity},
    {"own cookie most significant byte first", [](PeerIntro& s) { s.cookie = kOwnCookie; },
     kDcTextSecurity},
    {"cookie 0", [](PeerIntro& s) { s.cookie = 0; }, kDcTextSecurity},
    {"addressed to someone else", [](PeerIntro& s) { s.addressedUIN = 444; }, kDcTextSecurity},
    {"ports differ", [](PeerIntro& s) { s.port2 = s.port + 1; }, kDcTextSecurity},
    {"connection type 3", [](PeerIntro& s) { s.connectionType = 3; }, kDcTextBadProxyType},
    {"connection type 0", [](PeerIntro& s) { s.connectionType = 0; }, kDcTextBadProxyType},
    {"connection type 0xFF", [](PeerIntro& s) { s.connectionType = 0xFF; }, kDcTextBadProxyType},
};

TEST_F(DirectTest, RefusedPeerInitsEndTheSessionWithTheirTextAndWithoutAByte) {
  Announce();
  manager->SetOwnCookie(kOwnCookie);
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.name);
    errors.clear();
    PeerClient peer;
    ASSERT_TRUE(peer.Connect(manager->ListenPort()));
    PeerIntro intro = ValidInit();
    r.mutate(intro);
    ASSERT_TRUE(peer.SendInit(intro));
    ASSERT_TRUE(peer.WaitClosed());
    EXPECT_FALSE(peer.ReadPacket(0)) << "nothing may be sent to a refused peer";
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

// The introduction of a widely used client, byte for byte as one sent it on
// loopback: UIN 100012 listening on 42100 to the bot 100011, whose announced
// cookie was 0x795E96F0; its own presence announced cookie 0 and the server
// relayed no external address.
TEST_F(DirectTest, RealClientIntroductionWithTheBotsCookieIsAnsweredWithTheSameCookie) {
  const Bytes vector = FromHex(
      "3000 ff 0800 2b00 ab860100 0000 74a40000 ac860100 7f000001 7f000001 04 74a40000 "
      "f0965e79 50000000 03000000 00000000");
  // The scripted peer's real-client mode sends exactly these bytes, and
  // announces itself as the client did.
  const RealClient real{100012, 42100};
  EXPECT_EQ(Framed(PeerInitPacket(real.Init(100011, 0x795E96F0))), vector);
  const PeerBytes tlv = real.PresenceDcTlv();
  ASSERT_EQ(tlv.size(), 4u + 0x25);
  EXPECT_EQ(Hex(Bytes(tlv.begin(), tlv.begin() + 19)),
            Hex(FromHex("000c 0025 7f000001 0000a474 04 0008 00000000")));

  MakeManager(100011);
  manager->SetOwnCookie(0x795E96F0);
  // What the client makes of that presence: cookie 0, the internal address.
  manager->AddOrUpdatePeer(100012, 0, 0x0100007F, 0x0100007F, 42100);
  // An announced 0 is no cookie: whoever claims the number with it is
  // closed on without a byte.
  {
    PeerClient impostor;
    ASSERT_TRUE(impostor.Connect(manager->ListenPort()));
    PeerIntro intro = real.Init(100011, 0x795E96F0);
    intro.cookie = 0;
    ASSERT_TRUE(impostor.SendInit(intro));
    ASSERT_TRUE(impostor.WaitClosed());
    EXPECT_FALSE(impostor.ReadPacket(0));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], kDcTextSecurity);
    errors.clear();
  }
  PeerClient peer;
  ASSERT_TRUE(peer.Connect(manager->ListenPort()));
  ASSERT_TRUE(peer.SendRaw(vector));
  auto ack = peer.ReadPacket();
  ASSERT_TRUE(ack);
  EXPECT_EQ(Hex(*ack), "01 00 00 00");
  auto init = peer.ReadPacket();
  ASSERT_TRUE(init);
  PeerBytes expected = FromHex("ff 0800 2b00 ac860100 0000");
  PutLe32(expected, manager->ListenPort());
  PutLe32(expected, 100011);
  PutLe32(expected, manager->OwnEntry().ExternalIP);
  PutLe32(expected, manager->OwnEntry().InternalIP);
  expected.push_back(0x04);
  PutLe32(expected, manager->ListenPort());
  const Bytes tail = FromHex("f0965e79 50000000 03000000 00000000");  // the cookie as it came
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(Hex(*init), Hex(expected));

  ASSERT_TRUE(peer.SendInitAck());
  ASSERT_TRUE(peer.SendInit2());
  auto init2 = peer.ReadPacket();
  ASSERT_TRUE(init2);
  EXPECT_EQ((*init2)[0], 0x03);
  const PeerEntry* entry = manager->FindPeer(100012);
  ASSERT_TRUE(PumpMainThreadUntil([&] { return entry->Ready; }, 10000));
  EXPECT_TRUE(errors.empty());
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

TEST_F(DirectTest, IntroductionsWithinTheChecksAreAcceptedSilently) {
  const struct {
    const char* name;
    void (*mutate)(PeerIntro&);
  } cases[] = {
      {"the peer's announced cookie", [](PeerIntro&) {}},
      {"this side's announced cookie, least significant byte first",
       [](PeerIntro& s) { s.cookie = 0x0D0C0B0A; }},
      {"version 7", [](PeerIntro& s) { s.version = 7; }},
      {"connection type 1", [](PeerIntro& s) { s.connectionType = 1; }},
      {"connection type 2", [](PeerIntro& s) { s.connectionType = 2; }},
      // Only the low 16 bits of each port field count.
      {"ports equal in their low 16 bits", [](PeerIntro& s) { s.port2 = s.port | 0x00050000; }},
  };
  Announce();
  manager->SetOwnCookie(kOwnCookie);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeerClient peer;
    ASSERT_TRUE(peer.Connect(manager->ListenPort()));
    PeerIntro intro = ValidInit();
    c.mutate(intro);
    std::string why;
    EXPECT_TRUE(peer.Handshake(intro, &why)) << why;
    EXPECT_TRUE(errors.empty());
  }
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
  // Also when its contact was announced with UIN 0, the number of a session
  // that is not yet bound: it stays bound to that contact.
  for (std::uint32_t first : {kPeerUIN, 0u}) {
    SCOPED_TRACE(first);
    errors.clear();
    Announce(first);
    Announce(333, 0x3333);
    auto peer = ReadyPeer(first);
    ASSERT_TRUE(peer->SendInit(ValidInit(333, 0x3333)));
    ASSERT_TRUE(peer->WaitClosed());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], kDcTextSecurity);
    EXPECT_EQ(manager->FindPeer(first)->Slots[0], nullptr);
    EXPECT_FALSE(manager->FindPeer(first)->Ready);
    EXPECT_EQ(manager->FindPeer(333)->Slots[0], nullptr);
    EXPECT_TRUE(WaitSessions(0));
    manager->RemovePeer(first);
    manager->RemovePeer(333);
  }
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
  // The first received packet is shown before the peer is known; every sent
  // one, the acknowledgement of the init included, carries the peer's UIN.
  EXPECT_EQ(dumps.front().uin, 0u);
  EXPECT_EQ(dumps.back().uin, kPeerUIN);
  for (const auto& d : dumps) {
    if (!d.incoming) {
      EXPECT_EQ(d.uin, kPeerUIN);
    }
  }
}

}  // namespace
}  // namespace kestrava::testing
