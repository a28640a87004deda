// The tick, local time and the generator, and their seams.
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <set>
#include <thread>

namespace kestrava {
namespace {

TEST(ClockTest, TickAdvancesWithTheMonotonicClock) {
  const std::uint32_t a = TickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::uint32_t elapsed = TickCount() - a;  // unsigned: safe across a wrap
  EXPECT_GE(elapsed, 20u);
  EXPECT_LT(elapsed, 60000u);
}

TEST(ClockTest, SeamsReplaceAndRestoreTheSources) {
  SetTickSourceForTesting([] { return 0xFFFFFFF0u; });
  EXPECT_EQ(TickCount(), 0xFFFFFFF0u);
  SetTickSourceForTesting({});
  EXPECT_NE(TickCount(), 0xFFFFFFF0u);

  LocalDateTime fixed;
  fixed.year = 2026;
  fixed.month = 2;
  fixed.day = 28;
  SetLocalTimeSourceForTesting([fixed] { return fixed; });
  EXPECT_EQ(LocalNow().day, 28);
  SetLocalTimeSourceForTesting({});

  SetRandomSourceForTesting([](std::uint32_t n) { return n - 1; });
  EXPECT_EQ(RandomBelow(10), 9u);
  EXPECT_EQ(RandomWord(), 65535u);
  SetRandomSourceForTesting({});
}

TEST(ClockTest, LocalNowAgreesWithTheCLibrary) {
  // Compare with localtime_r of the same moment, bracketed by readings of
  // the precise wall clock that LocalNow reads (time() reads a coarser
  // clock that may still show the second before); retry across a second
  // edge.
  const auto wholeSeconds = [] {
    return std::chrono::system_clock::to_time_t(
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = wholeSeconds();
    const LocalDateTime now = LocalNow();
    const std::time_t after = wholeSeconds();
    if (before != after) continue;
    std::tm expect{};
    localtime_r(&before, &expect);
    EXPECT_EQ(now.year, expect.tm_year + 1900);
    EXPECT_EQ(now.month, expect.tm_mon + 1);
    EXPECT_EQ(now.day, expect.tm_mday);
    EXPECT_EQ(now.hour, expect.tm_hour);
    EXPECT_EQ(now.minute, expect.tm_min);
    EXPECT_EQ(now.second, expect.tm_sec);
    EXPECT_EQ(now.dayOfWeek, expect.tm_wday + 1);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LT(now.millisecond, 1000);
    return;
  }
  FAIL() << "could not take a reading within one second";
}

TEST(ClockTest, RandomStaysInRangeAndVaries) {
  EXPECT_EQ(RandomBelow(0), 0u);
  EXPECT_EQ(RandomBelow(1), 0u);
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::uint32_t v = RandomBelow(7);
    ASSERT_LT(v, 7u);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 7u);
  std::set<std::uint16_t> words;
  for (int i = 0; i < 100; ++i) words.insert(RandomWord());
  EXPECT_GT(words.size(), 90u);
}

}  // namespace
}  // namespace kestrava
