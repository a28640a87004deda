// TTHreadTimer: no ticks until enabled, ticks on the main thread with the
// timer as Sender, one resume per change of Enabled, an empty handler, and
// destruction while disabled or from inside a tick.
#include <gtest/gtest.h>

#include <memory>

#include "net/ThreadTimer.h"
#include "net/net_fixture.h"
#include "platform/MainThread.h"

namespace kestrava {
namespace {

using testing::WaitFor;

TEST(ThreadTimer, TicksOnlyWhileEnabledOnTheMainThread) {
  TTHreadTimer timer;
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 100);
  int ticks = 0;
  bool offMain = false;
  TObject* sender = nullptr;
  timer.SetInterval(20);
  timer.SetOnTimer([&](TObject* s) {
    ++ticks;
    sender = s;
    if (!IsMainThread()) offMain = true;
  });
  testing::Settle(150);
  EXPECT_EQ(ticks, 0) << "a new timer waits for Enabled";

  timer.SetEnabled(true);
  timer.SetEnabled(true);
  EXPECT_EQ(timer.Trigger().ResumeCount(), 1u) << "the second enable resumes nothing";
  ASSERT_TRUE(WaitFor([&] { return ticks >= 3; }));
  EXPECT_EQ(sender, &timer);
  EXPECT_FALSE(offMain);

  timer.SetEnabled(false);
  testing::Settle(500);  // a tick already under way may still land
  const int stopped = ticks;
  testing::Settle(200);
  EXPECT_EQ(ticks, stopped);

  timer.SetEnabled(true);
  EXPECT_EQ(timer.Trigger().ResumeCount(), 2u);
  ASSERT_TRUE(WaitFor([&] { return ticks > stopped; }));
}

TEST(ThreadTimer, ShorterIntervalCutsALongSleepShort) {
  // The worker sleeps a whole period at once; a new interval must wake it
  // rather than wait out the old minute.
  TTHreadTimer timer;
  int ticks = 0;
  timer.SetOnTimer([&](TObject*) { ++ticks; });
  timer.SetInterval(60000);
  timer.SetEnabled(true);
  testing::Settle(50);
  EXPECT_EQ(ticks, 0);
  timer.SetInterval(20);
  EXPECT_TRUE(WaitFor([&] { return ticks >= 2; }));
}

TEST(ThreadTimer, EmptyHandlerKeepsTheWorkerGoing) {
  TTHreadTimer timer;
  timer.SetInterval(10);
  timer.SetEnabled(true);
  testing::Settle(100);  // ticks that do nothing
  int ticks = 0;
  timer.SetOnTimer([&](TObject*) { ++ticks; });
  EXPECT_TRUE(WaitFor([&] { return ticks >= 2; }));
}

TEST(ThreadTimer, DestructionEndsTheWorkerInEveryState) {
  {
    TTHreadTimer neverEnabled;  // suspended from the start
  }
  {
    TTHreadTimer disabledAgain;
    disabledAgain.SetInterval(10);
    disabledAgain.SetEnabled(true);
    testing::Settle(50);
    disabledAgain.SetEnabled(false);
  }
  {
    TTHreadTimer longSleep;  // mid-way through a long period
    longSleep.SetInterval(60000);
    longSleep.SetEnabled(true);
  }
  // Destroyed inside its own tick.
  auto timer = std::make_unique<TTHreadTimer>();
  bool destroyed = false;
  timer->SetInterval(10);
  timer->SetOnTimer([&](TObject*) {
    timer.reset();
    destroyed = true;
  });
  timer->SetEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return destroyed; }));
  testing::Settle(50);
}

}  // namespace
}  // namespace kestrava
