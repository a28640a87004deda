// The client against the scripted server's rate limiter: a burst of
// messages in either layout of SNAC(01,07) leaves whole and in order, and
// the server's notices move the client's pace ("limited" holds it back,
// "clear" lets it go).
#include <chrono>

#include "icq/client/RatePacer.h"
#include "icq/client_fixture.h"

namespace kestrava::testing {
namespace {

// Speed factor shared by the server's clock and the client pacer's clock: 500 real milliseconds
// read as 5000, so waits the limiter demands pass ten times sooner.
constexpr std::uint32_t kSpeedUp = 10;

// The starting point is the moment of the first call, because the static is set only then. Every
// later call returns the elapsed real milliseconds times kSpeedUp, cast to 32 bits.
std::uint32_t FastClock() {
  static const auto start = std::chrono::steady_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  return static_cast<std::uint32_t>(ms) * kSpeedUp;
}

class RateLimitTest : public ClientFixture {
 protected:
  // Must run before sign-on, since the server reads its options when it answers the rate request.
  // With fast set, the server and the client pacer read the same accelerated clock, so their views
  // of elapsed time agree.
  void Limiter(bool withLastTime, bool fast) {
    OscarServerOptions options;
    options.rateLimiter = true;
    options.rateInfoWithLastTime = withLastTime;
    if (fast) {
      options.rateClock = FastClock;
      TRatePacer::SetClockForTesting(FastClock, kSpeedUp);
    }
    server.SetOptions(options);
  }
  // The pacer's clock is set through a static call and so outlives this fixture. Restoring the
  // default clock with factor 1 keeps later tests at real speed.
  void TearDown() override {
    ClientFixture::TearDown();
    TRatePacer::SetClockForTesting({}, 1);
  }
  // Keeps only SNAC(04,06) frames from the session connection, in the order the server received
  // them.
  std::vector<OscarFrame> Messages() const {
    std::vector<OscarFrame> out;
    for (const OscarFrame& f : server.FramesOf(OscarRole::Session))
      if (f.IsSnac(0x0004, 0x0006)) out.push_back(f);
    return out;
  }
};

TEST_F(RateLimitTest, BurstLeavesWholeAndInOrderWithEitherLayout) {
  for (bool withLastTime : {true, false}) {
    SCOPED_TRACE(withLastTime ? "35-byte class records" : "30-byte class records");
    Limiter(withLastTime, true);
    SignOnAndWait();
    // Both layouts must yield the server's two classes, or the pacer has misread the records.
    ASSERT_EQ(client.Link().Pacer().Info().Classes.size(), 2u);
    server.ClearFrames();
    constexpr int kCount = 12;
    for (int i = 0; i < kCount; ++i) client.SendText(42, "reply " + std::to_string(i) + ".");
    // Checked right after the last send, before the pacer has had time to release anything.
    EXPECT_GT(client.Link().Pacer().Queued(), 0u) << "the classic class cannot take 12 at once";
    ASSERT_TRUE(WaitFor([&] { return Messages().size() >= kCount; }, 60000));
    const auto messages = Messages();
    for (int i = 0; i < kCount; ++i) {
      // Message i must hold the text of send i, which checks order as well as completeness.
      const std::string text = ToText(messages[static_cast<std::size_t>(i)].data);
      EXPECT_NE(text.find("reply " + std::to_string(i) + "."), std::string::npos) << i;
    }
    // Neither check can pass if the pacer outran the server's limiter.
    EXPECT_TRUE(server.DroppedFrames().empty());
    EXPECT_TRUE(server.RateClosedConnections().empty());
    client.SignOff();
  }
}

TEST_F(RateLimitTest, LimitedNoticeHoldsTheClientAndClearLetsItGo) {
  Limiter(true, false);
  SignOnAndWait();
  const int conn = SessionConn();
  ASSERT_TRUE(server.SendRateNotice(conn, 3, 2, 3500));  // limited
  // The notice is read on the client's own thread, so the test waits until the pacer has taken the
  // new level before sending.
  ASSERT_TRUE(WaitFor([&] { return client.Link().Pacer().Level(2) == 3500; }));
  const std::size_t before = SessionFrameCount();
  client.SendText(42, "first");
  client.SendText(42, "second");
  client.KeepSessionAlive();
  // At 3500 the next message would need about half a minute of quiet.
  EXPECT_EQ(client.Link().Pacer().Queued(), 3u);
  EXPECT_EQ(SessionFrameCount(), before);

  ASSERT_TRUE(server.SendRateNotice(conn, 4, 2, 6000));  // clear
  // The clear notice raises the level to 6000, which lets all three frames out in their queued
  // order.
  const auto after = SessionFramesAfter(before, 3);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_TRUE(after[0].IsSnac(0x0004, 0x0006));
  EXPECT_TRUE(after[1].IsSnac(0x0004, 0x0006));
  EXPECT_EQ(after[2].channel, 5) << "the keep-alive stays behind the messages";
  EXPECT_TRUE(server.DroppedFrames().empty());
}

TEST_F(RateLimitTest, SignOffEmptiesTheQueue) {
  Limiter(true, false);
  SignOnAndWait();
  // A level of 0 holds back any message of class 2.
  ASSERT_TRUE(server.SendRateNotice(SessionConn(), 3, 2, 0));
  ASSERT_TRUE(WaitFor([&] { return client.Link().Pacer().Level(2) == 0; }));
  client.SendText(42, "held");
  ASSERT_EQ(client.Link().Pacer().Queued(), 1u);
  client.SignOff();
  // Signing off both empties the queue and drops the rate classes, so a later sign-on starts
  // without a stale pace.
  EXPECT_EQ(client.Link().Pacer().Queued(), 0u);
  EXPECT_FALSE(client.Link().Pacer().HasClasses());
}

}  // namespace
}  // namespace kestrava::testing
