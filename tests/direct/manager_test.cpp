// The manager's peer table, sending, idle sweep and teardown.
#include <gtest/gtest.h>

#include "direct_fixture.h"
#include "toolkit/PeerPackets.h"
#include "platform/Diagnostics.h"
#include "sim/TestSocket.h"

namespace kestrava::testing {
namespace {

// Any well-formed packet will do here, because the tests only check whether SendToPeer refuses it
// or delivers it unchanged. The acknowledgement built with 42 is just a convenient one.
TPacketBuffer SomePacket() {
  TPacketBuffer p;
  BuildPeerAck(p, 42);
  return p;
}

// Whether a listener can take the port (connections of the old listener
// lingering in TIME_WAIT do not count, as for any server restarting).
bool CanListen(std::uint16_t port) {
  const int fd = TestSocket();
#ifndef _WIN32  // there the option would let the socket share a port in use
  TestSetOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
#endif
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  // Bind and listen must both succeed. The && skips listen when bind fails, and the socket is
  // closed in either case so the probe never keeps the port itself.
  const bool ok =
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0;
  TestCloseSocket(fd);
  return ok;
}

// The fixture's manager must have listened on a port inside ports and describe itself with that
// port. Its own entry's LastActivity is stamped with the fixture's tick when the manager is made.
TEST_F(DirectTest, NewManagerDescribesItselfAndListens) {
  EXPECT_TRUE(manager->Listening());
  EXPECT_GE(manager->ListenPort(), ports.First) << "a free port of the range";
  EXPECT_LE(manager->ListenPort(), ports.Last);
  EXPECT_EQ(manager->OwnEntry().UIN, kOwnUIN);
  EXPECT_EQ(manager->OwnEntry().Port, manager->ListenPort());
  EXPECT_EQ(manager->OwnEntry().ExternalIP, LocalAddress());
  EXPECT_EQ(manager->OwnEntry().InternalIP, LocalAddress());
  EXPECT_EQ(manager->OwnEntry().LastActivity, tick);
}

// A second announcement of kPeerUIN rewrites its entry in place: it stays at index 0 ahead of 333,
// so the count stays 2. It also drops the session and clears Ready. ValidInit still carries the
// old cookie, so the later init is refused.
TEST_F(DirectTest, SecondAnnouncementRefreshesTheEntryAndClosesItsSession) {
  Announce();
  manager->AddOrUpdatePeer(333, 1, 2, 3, 4);
  auto peer = ReadyPeer();
  manager->AddOrUpdatePeer(kPeerUIN, 0xCAFE, 0x0A000001, 0x0A000002, 5555);
  ASSERT_EQ(manager->PeerCount(), 2u);
  const PeerEntry& e = manager->PeerAt(0);
  EXPECT_EQ(e.UIN, kPeerUIN);
  EXPECT_EQ(e.Cookie, 0xCAFEu);
  EXPECT_EQ(e.ExternalIP, 0x0A000001u);
  EXPECT_EQ(e.InternalIP, 0x0A000002u);
  EXPECT_EQ(e.Port, 5555);
  EXPECT_FALSE(e.Ready);
  EXPECT_EQ(e.Slots[0], nullptr);
  EXPECT_EQ(manager->SessionCount(), 0u);
  EXPECT_TRUE(peer->WaitClosed());
  // The old cookie no longer opens a session.
  PeerClient again;
  ASSERT_TRUE(again.Connect(manager->ListenPort()));
  ASSERT_TRUE(again.SendInit(ValidInit()));
  EXPECT_TRUE(again.WaitClosed());
}

// The refusals follow the order in which a send becomes possible: no entry, then an entry without
// a session, then a session that has not exchanged kind 3. Only once Ready is set does the packet
// go out, byte for byte from Data up to Cursor.
TEST_F(DirectTest, SendToPeerNeedsAKnownReadyContact) {
  TPacketBuffer p = SomePacket();
  EXPECT_FALSE(manager->SendToPeer(kPeerUIN, p)) << "no entry";
  Announce();
  EXPECT_FALSE(manager->SendToPeer(kPeerUIN, p)) << "no session";

  PeerClient peer;
  ASSERT_TRUE(peer.Connect(manager->ListenPort()));
  ASSERT_TRUE(peer.SendInit(ValidInit()));
  ASSERT_TRUE(peer.ReadPacket());
  ASSERT_TRUE(peer.ReadPacket());
  EXPECT_FALSE(manager->SendToPeer(kPeerUIN, p)) << "kind 3 not yet exchanged";
  // QuietFor shows that the refused send wrote nothing to the socket.
  EXPECT_TRUE(peer.QuietFor(50));

  ASSERT_TRUE(peer.SendInit2());
  ASSERT_TRUE(peer.ReadPacket());
  ASSERT_TRUE(PumpMainThreadUntil([&] { return manager->FindPeer(kPeerUIN)->Ready; }, 10000));
  EXPECT_TRUE(manager->SendToPeer(kPeerUIN, p));
  auto got = peer.ReadPacket();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, PeerBytes(p.Data, p.Data + p.Cursor));
}

// The idle limit is inclusive: at last plus the limit the session survives, and one millisecond
// later it is closed. The sweep empties the slot but leaves Ready set, so the refusal at the end
// comes from the missing session alone.
TEST_F(DirectTest, IdleSessionsCloseAfterTheLimit) {
  Announce();
  auto peer = ReadyPeer();
  const std::uint32_t last = manager->FindPeer(kPeerUIN)->LastActivity;
  tick = last + kDcIdleLimitMs;
  manager->SweepIdle();
  EXPECT_NE(manager->FindPeer(kPeerUIN)->Slots[0], nullptr) << "exactly at the limit";
  tick = last + kDcIdleLimitMs + 1;
  manager->SweepIdle();
  EXPECT_EQ(manager->FindPeer(kPeerUIN)->Slots[0], nullptr);
  EXPECT_TRUE(manager->FindPeer(kPeerUIN)->Ready) << "the sweep leaves Ready alone";
  TPacketBuffer p = SomePacket();
  EXPECT_FALSE(manager->SendToPeer(kPeerUIN, p)) << "but there is no session to send on";
  EXPECT_TRUE(peer->WaitClosed());
}

TEST_F(DirectTest, PeerClosingItsConnectionEndsTheSession) {
  Announce();
  auto peer = ReadyPeer();
  peer->Close();
  ASSERT_TRUE(WaitSessions(0));
  const PeerEntry* e = manager->FindPeer(kPeerUIN);
  EXPECT_EQ(e->Slots[0], nullptr);
  EXPECT_FALSE(e->Ready);
  TPacketBuffer p = SomePacket();
  EXPECT_FALSE(manager->SendToPeer(kPeerUIN, p));
  // The contact can connect again.
  auto again = ReadyPeer();
  EXPECT_TRUE(manager->SendToPeer(kPeerUIN, p));
  EXPECT_TRUE(again->ReadPacket());
}

TEST_F(DirectTest, TheManagersOwnTimerRunsTheSweep) {
  Announce();
  auto peer = ReadyPeer();
  // Nothing here calls SweepIdle, so a close within 15 s can only come from the manager's
  // one-second timer.
  tick = manager->FindPeer(kPeerUIN)->LastActivity + kDcIdleLimitMs + 1;
  // No call from here: the sweep comes from the manager's timer (every
  // second).
  EXPECT_TRUE(peer->WaitClosed(15000));
  EXPECT_EQ(manager->FindPeer(kPeerUIN)->Slots[0], nullptr);
}

// The sweep's timer wakes the main thread every second, so it runs only
// while a connection is open: one waiting for its introduction or a session.
TEST_F(DirectTest, TheSweepRunsOnlyWhileAConnectionIsOpen) {
  EXPECT_FALSE(manager->SweepRunning()) << "a new manager has nothing to sweep";
  Announce();
  EXPECT_FALSE(manager->SweepRunning()) << "an announced contact is no connection";

  PeerClient silent;
  ASSERT_TRUE(silent.Connect(manager->ListenPort()));
  ASSERT_TRUE(WaitSessions(1));
  EXPECT_TRUE(manager->SweepRunning()) << "waiting for its introduction";
  // Swept by the timer alone, 30 s after its acceptance; then it rests.
  tick += kDcIntroductionLimitMs + 1;
  // No manual sweep is called, so the generous wait leaves room for several timer ticks to notice
  // the expired introduction.
  ASSERT_TRUE(WaitSessions(0, 15000));
  EXPECT_TRUE(silent.WaitClosed());
  EXPECT_FALSE(manager->SweepRunning());

  auto peer = ReadyPeer();
  EXPECT_TRUE(manager->SweepRunning()) << "a session";
  peer->Close();
  ASSERT_TRUE(WaitSessions(0));
  EXPECT_FALSE(manager->SweepRunning());

  // Started again, it still closes an idle session on time.
  auto again = ReadyPeer();
  EXPECT_TRUE(manager->SweepRunning());
  tick = manager->FindPeer(kPeerUIN)->LastActivity + kDcIdleLimitMs + 1;
  EXPECT_TRUE(again->WaitClosed(15000));
  ASSERT_TRUE(WaitSessions(0));
  EXPECT_FALSE(manager->SweepRunning());
}

TEST_F(DirectTest, IdleLimitSurvivesTheTickWrapping) {
  // The elapsed time is taken across the 32-bit wrap. Here 0x00000100 - 0xFFFFFF00 is 0x200, or
  // 512 ms modulo 2^32, far under the idle limit, so the session must stay.
  tick = 0xFFFFFF00u;
  Announce();
  auto peer = ReadyPeer();
  tick = 0x00000100u;  // 512 ms later
  manager->SweepIdle();
  EXPECT_NE(manager->FindPeer(kPeerUIN)->Slots[0], nullptr);
}

// A connection that never sends its init already counts as a session. It is timed from acceptance
// with kDcIntroductionLimitMs, also inclusively: at the limit it stays, and one millisecond later
// it is gone.
TEST_F(DirectTest, ConnectionsThatNeverIntroduceThemselvesAreSweptToo) {
  PeerClient silent;
  ASSERT_TRUE(silent.Connect(manager->ListenPort()));
  ASSERT_TRUE(WaitSessions(1));
  // Much sooner than an idle session: 30 s after its acceptance.
  tick += kDcIntroductionLimitMs;
  manager->SweepIdle();
  EXPECT_EQ(manager->SessionCount(), 1u);
  tick += 1;
  manager->SweepIdle();
  EXPECT_EQ(manager->SessionCount(), 0u);
  EXPECT_TRUE(silent.WaitClosed());
}

TEST_F(DirectTest, ClosingOneSessionLeavesTheOthersReachable) {
  // Each contact is announced and connected with cookie u * 7 (501 gives 3507), so each ReadyPeer
  // matches only its own announcement.
  const std::uint32_t uins[] = {501, 502, 503};
  std::vector<std::unique_ptr<PeerClient>> peers;
  for (std::uint32_t u : uins) {
    Announce(u, u * 7);
    peers.push_back(ReadyPeer(u, u * 7));
  }
  ASSERT_EQ(manager->SessionCount(), 3u);
  manager->CloseSession(manager->FindPeer(501)->Slots[0]);
  EXPECT_TRUE(peers[0]->WaitClosed());
  for (std::size_t i = 1; i < 3; ++i) {
    TPacketBuffer p = SomePacket();
    EXPECT_TRUE(manager->SendToPeer(uins[i], p));
    EXPECT_TRUE(peers[i]->ReadPacket());
  }
  // Passing an empty slot must leave everything as it was, and the count stays at the two sessions
  // still open.
  TicqBaseDC* empty = nullptr;
  manager->CloseSession(empty);  // an empty slot stays empty
  EXPECT_EQ(manager->SessionCount(), 2u);
}

TEST_F(DirectTest, RemovePeerClosesItsSessionAndForgetsIt) {
  Announce();
  auto peer = ReadyPeer();
  // After RemovePeer, FindPeer returns null. A second call on the now unknown UIN must simply
  // return.
  manager->RemovePeer(kPeerUIN);
  EXPECT_EQ(manager->FindPeer(kPeerUIN), nullptr);
  EXPECT_EQ(manager->SessionCount(), 0u);
  EXPECT_TRUE(peer->WaitClosed());
  manager->RemovePeer(kPeerUIN);  // unknown: nothing happens
}

TEST_F(DirectTest, DestroyingTheManagerClosesEverySessionAndFreesThePort) {
  Announce();
  // One bound session and one connection still waiting for its introduction are open, so
  // destruction has to close both kinds. The port is polled because the system may take a moment
  // to release it.
  auto bound = ReadyPeer();
  PeerClient provisional;
  ASSERT_TRUE(provisional.Connect(manager->ListenPort()));
  ASSERT_TRUE(WaitSessions(2));
  const std::uint16_t port = manager->ListenPort();
  manager.reset();
  EXPECT_TRUE(bound->WaitClosed());
  EXPECT_TRUE(provisional.WaitClosed());
  EXPECT_TRUE(PumpMainThreadUntil([&] { return CanListen(port); }, 10000));
}

TEST_F(DirectTest, ManagerGoneWhileItsSessionIsReportingIsSafe) {
  Announce();
  auto peer = ReadyPeer();
  // The client may tear the manager down from inside one of its events.
  onPacket = [this](std::uint32_t, TPacketBuffer&, std::uint32_t) { manager.reset(); };
  ASSERT_TRUE(peer->SendMessage(0x07EE, 1, 1, PlainMessageBody("hi")));
  ASSERT_TRUE(PumpMainThreadUntil([&] { return manager == nullptr; }, 10000));
  EXPECT_TRUE(peer->WaitClosed());
}

TEST(DirectPortRange, NoFreePortMeansNoDirectConnectionsAndOneLine) {
  // Hold a port and make it the whole range.
  const int fd = TestSocket();
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  // Binding port 0 lets the system choose a free port. getsockname reads it back and listen keeps
  // it occupied, so a range of only that port leaves the manager nothing to take.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  TestSockLen len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::listen(fd, 1);
  const std::uint16_t held = ntohs(a.sin_port);
  std::vector<std::string> lines;
  // The captured writer is replaced by the previous one before any assertion on the lines, so a
  // failure cannot leave the capture installed.
  const DiagnosticWriter previous =
      SetDiagnosticWriter([&lines](const std::string& line) { lines.push_back(line); });
  {
    TDirectControl m(kOwnUIN, TPortRange{held, held});
    EXPECT_FALSE(m.Listening());
    EXPECT_EQ(m.ListenPort(), 0);
    EXPECT_EQ(m.OwnEntry().Port, 0);
  }
  SetDiagnosticWriter(previous);
  TestCloseSocket(fd);
  // Exactly one diagnostic line is expected. It must name the range in the form first..last and
  // say that direct connections are off.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(std::to_string(held) + ".." + std::to_string(held)), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find("direct connections are off"), std::string::npos) << lines[0];
}

TEST(DirectPortRange, TwoClientsOnOneMachineGetAPortEach) {
  const std::uint16_t first = FreeLoopbackPort();
  ASSERT_NE(first, 0);
  // The range spans 21 ports starting at a free one. The check keeps first + 20 inside 16 bits.
  ASSERT_LT(first, 65535 - 20);
  const TPortRange range{first, static_cast<std::uint16_t>(first + 20)};
  TDirectControl one(kOwnUIN, range);
  TDirectControl two(kPeerUIN, range);
  ASSERT_TRUE(one.Listening());
  ASSERT_TRUE(two.Listening());
  // Two managers in one process must not share a port. The failing CanListen confirms that each
  // announced port is really held by its listener.
  EXPECT_NE(one.ListenPort(), two.ListenPort());
  for (const TDirectControl* m : {&one, &two}) {
    EXPECT_GE(m->ListenPort(), range.First);
    EXPECT_LE(m->ListenPort(), range.Last);
    EXPECT_EQ(m->OwnEntry().Port, m->ListenPort());
    EXPECT_FALSE(CanListen(m->ListenPort())) << "the announced port is the one listened on";
  }
}

}  // namespace
}  // namespace kestrava::testing
