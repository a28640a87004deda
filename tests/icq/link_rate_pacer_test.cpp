// The rate classes as the server announces them, the level arithmetic, and
// the pacer's ordered queue, driven by a hand-moved clock so every wait is
// exact and no test waits for real time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "icq/client/RateClasses.h"
#include "icq/client/RatePacer.h"
#include "sim/OscarPackets.h"

namespace kestrava {
namespace {

using testing::Bytes;
using testing::ByteWriter;
using testing::Flap;
using testing::Snac;

// Drops the 10-byte SNAC header, leaving the body the parsers read.
Bytes BodyOf(const Bytes& snac) { return Bytes(snac.begin() + 10, snac.end()); }

TEST(RateClasses, BothLayoutsOfTheAnnouncementReadAlike) {
  // The announcement is built with and without the trailing last-time field, and both layouts must
  // give the same values.
  for (bool withLastTime : {true, false}) {
    SCOPED_TRACE(withLastTime ? "35-byte records" : "30-byte records");
    const Bytes body = BodyOf(testing::RateInfoSnacClassic(withLastTime));
    TRateInfo info;
    ASSERT_TRUE(ParseRateInfo(body.data(), body.size(), info));
    ASSERT_EQ(info.Classes.size(), 2u);
    const TRateClass& msg = info.Classes[1];
    EXPECT_EQ(msg.Id, 2);
    EXPECT_EQ(msg.WindowSize, 20u);
    EXPECT_EQ(msg.ClearLevel, 5100u);
    EXPECT_EQ(msg.AlertLevel, 5000u);
    EXPECT_EQ(msg.LimitLevel, 4000u);
    EXPECT_EQ(msg.DisconnectLevel, 3000u);
    EXPECT_EQ(msg.CurrentLevel, 6000u);
    EXPECT_EQ(msg.MaxLevel, 6000u);
    EXPECT_EQ(msg.HasLastTime, withLastTime);
    EXPECT_EQ(info.Classes[0].Id, 1);
    EXPECT_EQ(info.Classes[0].WindowSize, 80u);
    // The message-send SNAC 0004/0006 is named in class 2's member group.
    EXPECT_EQ(info.ClassOf(0x0004, 0x0006), 2);
    EXPECT_EQ(info.ClassOf(0x0001, 0x001E), 1);
    EXPECT_EQ(info.ClassOf(0x0015, 0x0002), 1) << "a SNAC no class names is in class 1";
  }
}

TEST(RateClasses, MalformedAnnouncementsAreRefusedOrReadSafely) {
  const Bytes full = BodyOf(testing::RateInfoSnacClassic(true));
  struct Case {
    const char* name;
    Bytes body;
    bool ok;
    std::size_t classes;
  } const cases[] = {
      {"no classes", ByteWriter().Be16(0).Take(), false, 0},
      {"empty", {}, false, 0},
      {"count beyond the data", ByteWriter().Be16(9).Zeros(40).Take(), false, 0},
      {"records cut short", Bytes(full.begin(), full.begin() + 60), false, 0},
      {"classes without member groups", Bytes(full.begin(), full.begin() + 72), true, 2},
      {"group naming an unknown class",
       ByteWriter().Be16(1).Be16(1).Zeros(33).Be16(7).Be16(0).Take(), false, 0},
  };
  // 60 bytes are the 2-byte count, one 35-byte record and part of a second, so they are refused.
  // 72 bytes hold exactly two full records and no groups, and are accepted. The last case has a
  // valid class 1 record but a group for class 7. Every refusal leaves `Classes` empty.
  for (const auto& c : cases) {
    TRateInfo info;
    EXPECT_EQ(ParseRateInfo(c.body.data(), c.body.size(), info), c.ok) << c.name;
    EXPECT_EQ(info.Classes.size(), c.classes) << c.name;
  }
}

TEST(RateClasses, NoticeCarriesCodeAndClassInEitherLayout) {
  testing::RateClassParams limited = testing::ClassicMessageClass();
  limited.current = 3900;
  for (bool withLastTime : {true, false}) {
    const Bytes body = BodyOf(testing::RateChangeSnac(3, limited, withLastTime));
    std::uint16_t code = 0;
    std::vector<TRateClass> classes;
    ASSERT_TRUE(ParseRateChange(body.data(), body.size(), code, classes));
    EXPECT_EQ(code, 3);
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0].Id, 2);
    EXPECT_EQ(classes[0].CurrentLevel, 3900u);
    EXPECT_EQ(classes[0].AlertLevel, 5000u);
  }
  std::uint16_t code = 0;
  std::vector<TRateClass> classes;
  // Code 4 followed by 20 bytes, fewer than even the 30-byte record layout needs.
  const Bytes shortBody = ByteWriter().Be16(4).Zeros(20).Take();
  EXPECT_FALSE(ParseRateChange(shortBody.data(), shortBody.size(), code, classes));
}

TEST(RateClasses, LevelMovesByTheWindowAverageAndStopsAtTheMaximum) {
  TRateClass c;
  c.WindowSize = 20;
  c.MaxLevel = 6000;
  c.CurrentLevel = 5144;
  EXPECT_EQ(NextRateLevel(c, 0), 4886u);  // (19 * 5144 + 0) / 20
  // (19 × 5144 + 2264) / 20 = 100000 / 20 = 5000, exactly the alert level.
  EXPECT_EQ(NextRateLevel(c, 2264), 5000u);
  // 2264 is the smallest elapsed time that lifts 5144 to 5000.
  EXPECT_EQ(ElapsedNeededFor(c, 5000), 2264u);
  c.CurrentLevel = 6000;
  // However long the gap, the level is capped at MaxLevel.
  EXPECT_EQ(NextRateLevel(c, 600000), 6000u);
  // A class already above the target needs no wait.
  EXPECT_EQ(ElapsedNeededFor(c, 5000), 0u);
}

// A pacer with the classic classes, a clock the test moves by hand and a
// sink that records what leaves.
class PacerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pacer reads `now` for the time, so only the test moves the clock.
    TRatePacer::SetClockForTesting([this] { return now; }, 1);
    const Bytes body = BodyOf(testing::RateInfoSnacClassic(true));
    TRateInfo info;
    ASSERT_TRUE(ParseRateInfo(body.data(), body.size(), info));
    pacer.SetClasses(info);
    pacer.OnNotice = [this](const std::string& text) { notices.push_back(text); };
  }
  void TearDown() override {
    // Clock and pacing are static settings that outlive the test, so they are put back here.
    TRatePacer::SetClockForTesting({}, 1);
    TRatePacer::SetPacingForTesting(true);
  }

  // A message send whose body carries `tag`, or a keep-alive.
  void Message(std::uint16_t tag) {
    const Bytes f = Flap(2, tag, Snac(0x0004, 0x0006, ByteWriter().Be16(tag).Get()));
    pacer.Send(f.data(), f.size());
  }
  void KeepAlive(std::uint16_t tag) {
    const Bytes f = Flap(5, tag, {});
    pacer.Send(f.data(), f.size());
  }
  // The FLAP sequence numbers (the tags) in the order the frames left.
  std::vector<int> Tags() const {
    std::vector<int> out;
    // The FLAP sequence number sits big-endian in bytes 2 and 3.
    for (const Bytes& f : sent) out.push_back(f[2] << 8 | f[3]);
    return out;
  }

  std::uint32_t now = 1000;
  std::vector<Bytes> sent;
  std::vector<std::string> notices;
  TRatePacer pacer{[this](const std::uint8_t* f, std::size_t n) { sent.emplace_back(f, f + n); }};
};

TEST_F(PacerTest, AWaitingMessageHoldsBackEverythingBehindIt) {
  for (std::uint16_t i = 1; i <= 4; ++i) Message(i);
  KeepAlive(5);
  // 6000 -> 5700 -> 5415 -> 5144 leave; the fourth would fall to 4886.
  EXPECT_EQ(Tags(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(pacer.Queued(), 2u);
  // After 2263 ms the level would be (19 × 5144 + 2263) / 20 = 4999, one below alert, so nothing
  // leaves.
  now += 2263;
  pacer.Pump();
  EXPECT_EQ(Tags(), (std::vector<int>{1, 2, 3}));
  now += 1;  // the fourth now leaves the level at exactly the alert level
  pacer.Pump();
  // The keep-alive follows at once, because it was waiting only behind message 4.
  EXPECT_EQ(Tags(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(pacer.Level(2), 5000u);
  EXPECT_EQ(pacer.Queued(), 0u);
}

TEST_F(PacerTest, NoticesSetTheLevelLimitedHoldsAndClearReleases) {
  TRateClass limited = pacer.Info().Classes[1];
  limited.CurrentLevel = 3900;
  pacer.ApplyChange(limited);
  Message(1);
  KeepAlive(2);
  EXPECT_TRUE(sent.empty());
  now += 20000;  // from 3900 the message needs 25,900 ms
  pacer.Pump();
  // 20000 ms is still short of the 25,900 needed from 3900.
  EXPECT_TRUE(sent.empty());
  TRateClass clear = limited;
  clear.CurrentLevel = 5100;
  pacer.ApplyChange(clear);  // from 5100 the next message needs 3,100 ms
  EXPECT_TRUE(sent.empty());
  now += 3100;
  pacer.Pump();
  EXPECT_EQ(Tags(), (std::vector<int>{1, 2}));
}

TEST_F(PacerTest, FullQueueGivesUpTheOldestMessageNeverAControlFrame) {
  TRateClass limited = pacer.Info().Classes[1];
  limited.CurrentLevel = 0;
  pacer.ApplyChange(limited);
  KeepAlive(0);  // class 1: would leave, but nothing overtakes a waiting frame
  Message(1);
  KeepAlive(2);
  // Messages 3 onward fill the queue past its limit, with message 1 and keep-alive 2 already
  // waiting.
  for (std::uint16_t i = 3; i <= TRatePacer::kMaxQueued + 1; ++i) Message(i);
  // Frame 0 left at once; 1 .. 2001 make 2001 queued: message 1 gives way.
  EXPECT_EQ(Tags(), (std::vector<int>{0}));
  EXPECT_EQ(pacer.Queued(), TRatePacer::kMaxQueued);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("dropped"), std::string::npos);
  // A long jump, then pumps 6000 ms apart, drain the queue. The iteration cap stops the loop if
  // draining stalls.
  now += 10'000'000;
  for (int i = 0; i < 20000 && pacer.Queued() > 0; ++i) {
    now += 6000;
    pacer.Pump();
  }
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(Tags()[1], 2) << "the keep-alive stays, in its place";
  EXPECT_EQ(Tags()[2], 3);
}

TEST_F(PacerTest, ResetEmptiesTheQueueAndForgetsTheClasses) {
  // From 6000, three messages leave at once (5700, 5415, 5144) and the rest wait.
  for (std::uint16_t i = 1; i <= 6; ++i) Message(i);
  ASSERT_GT(pacer.Queued(), 0u);
  pacer.Reset();
  EXPECT_EQ(pacer.Queued(), 0u);
  EXPECT_FALSE(pacer.HasClasses());
  now += 100000;
  pacer.Pump();
  // Still only the three that left before Reset: the emptied queue sends nothing however far the
  // clock moves.
  EXPECT_EQ(sent.size(), 3u);
  Message(7);  // no classes: straight out
  EXPECT_EQ(sent.size(), 4u);
}

TEST_F(PacerTest, PacingSwitchedOffSendsEverythingAtOnce) {
  // With pacing off, all 30 leave even though the class would hold them after three.
  TRatePacer::SetPacingForTesting(false);
  for (std::uint16_t i = 1; i <= 30; ++i) Message(i);
  EXPECT_EQ(sent.size(), 30u);
}

}  // namespace
}  // namespace kestrava
