// The client's own watch over a silent server, used where the system cannot
// give up a connection whose data stays unacknowledged: one request the
// server must answer after a long silence, and the link given up when not
// even that brings an answer.
#include <gtest/gtest.h>

#include "icq/client_fixture.h"
#include "net/ICQSock.h"
#include "platform/Clock.h"

namespace kestrava::testing {
namespace {

class SilenceTest : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    SetTickSourceForTesting([this] { return tick; });
  }
  void TearDown() override {
    SetTickSourceForTesting(nullptr);
    ClientFixture::TearDown();
  }
  // Moves the clock on and lets the watch look.
  void After(std::uint32_t ms) {
    tick += ms;
    client.SilenceWatchForTesting().Check();
  }
  // Own-information requests (SNAC(01,0E)) the server has received.
  std::size_t Requests() const {
    std::size_t n = 0;
    for (const OscarFrame& f : server.FramesOf(OscarRole::Session)) n += f.IsSnac(0x0001, 0x000E);
    return n;
  }

  std::uint32_t tick = 1000;
};

TEST_F(SilenceTest, SilentServerIsAskedOnceAndThenGivenUp) {
  client.SetWatchSilenceForTesting(true);
  SignOnAndWait();
  const std::size_t atLogin = Requests();  // the login sequence asks once itself

  // Frames keep the watch quiet however long the session lasts.
  for (int i = 0; i < 3; ++i) {
    After(TSilenceWatch::kSilenceBeforeProbeMs - 1000);
    DeliverAndSettle(Snac(0x0001, 0x000F, {}));
  }
  After(TSilenceWatch::kSilenceBeforeProbeMs - 1000);
  Settle(50);
  EXPECT_EQ(Requests(), atLogin);

  // A long silence: one request, and the session stands while its answer
  // may still come.
  After(1000);
  ASSERT_TRUE(WaitFor([&] { return Requests() == atLogin + 1; }));
  After(TSilenceWatch::kAnswerTimeMs - 1000);
  EXPECT_TRUE(client.SignedOn());
  EXPECT_EQ(Requests(), atLogin + 1);

  // No answer at all: the link is given up, saying why and for how long.
  log.clear();
  After(1000);
  EXPECT_FALSE(client.SignedOn());
  const std::string why =
      "no answer from the server for " +
      std::to_string((TSilenceWatch::kSilenceBeforeProbeMs + TSilenceWatch::kAnswerTimeMs) / 1000) +
      " s";
  EXPECT_EQ(log, (std::vector<std::string>{"error 5 " + why, "failed last=" + why}));
  EXPECT_TRUE(WaitFor([&] { return !server.IsOpen(SessionConn()); }));
  After(TSilenceWatch::kSilenceBeforeProbeMs * 2);
  EXPECT_EQ(log.size(), 2u) << "a link given up is not given up again";
}

TEST_F(SilenceTest, AnyAnswerAfterTheRequestKeepsTheSession) {
  client.SetWatchSilenceForTesting(true);
  SignOnAndWait();
  const std::size_t atLogin = Requests();
  After(TSilenceWatch::kSilenceBeforeProbeMs);
  ASSERT_TRUE(WaitFor([&] { return Requests() == atLogin + 1; }));
  After(TSilenceWatch::kAnswerTimeMs / 2);
  DeliverAndSettle(Snac(0x0001, 0x000F, {}));
  After(TSilenceWatch::kAnswerTimeMs);
  EXPECT_TRUE(client.SignedOn());
  // The next request only after another long silence.
  EXPECT_EQ(Requests(), atLogin + 1);
  After(TSilenceWatch::kSilenceBeforeProbeMs);
  EXPECT_TRUE(WaitFor([&] { return Requests() == atLogin + 2; }));
}

TEST_F(SilenceTest, WhereTheSystemWatchesConnectionsTheClientAsksNothing) {
  if (!SystemGivesUpSilentPeers()) GTEST_SKIP() << "this system leaves silent peers to the client";
  SignOnAndWait();
  EXPECT_FALSE(client.SilenceWatchForTesting().Running());
  const std::size_t atLogin = Requests();
  After(TSilenceWatch::kSilenceBeforeProbeMs * 3);
  Settle(50);
  EXPECT_EQ(Requests(), atLogin);
  EXPECT_TRUE(client.SignedOn());
}

}  // namespace
}  // namespace kestrava::testing
