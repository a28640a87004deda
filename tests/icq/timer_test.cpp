// TMyTimer: when it is armed, that it ticks on the main thread, and that a
// failing handler does not escape.
#include <gtest/gtest.h>

#include <stdexcept>

#include "icq/client/MyTimer.h"
#include "platform/main_thread.h"

namespace kestrava::testing {
namespace {

TEST(MyTimer, ArmedOnlyWithIntervalEnabledAndHandler) {
  TMyTimer t;
  EXPECT_TRUE(t.Enabled());
  EXPECT_EQ(t.Interval(), 1000u);
  EXPECT_FALSE(t.Armed());  // no handler yet
  t.SetOnTimer([] {});
  EXPECT_TRUE(t.Armed());
  t.SetInterval(0);
  EXPECT_FALSE(t.Armed());
  t.SetInterval(50);
  EXPECT_TRUE(t.Armed());
  t.SetEnabled(false);
  EXPECT_FALSE(t.Armed());
  t.SetEnabled(true);
  t.SetOnTimer(nullptr);
  EXPECT_FALSE(t.Armed());
}

TEST(MyTimer, TicksOnTheMainThreadAndSwallowsHandlerFailures) {
  TMyTimer t;
  int ticks = 0;
  bool offMain = false;
  t.SetInterval(10);
  t.SetOnTimer([&] {
    if (!IsMainThread()) offMain = true;
    ++ticks;
    throw std::runtime_error("handler failure");
  });
  EXPECT_TRUE(PumpMainThreadUntil([&] { return ticks >= 2; }, 10000));
  EXPECT_FALSE(offMain);
  t.SetEnabled(false);
  const int seen = ticks;
  PumpMainThreadUntil([] { return false; }, 60);
  EXPECT_EQ(ticks, seen);
}

}  // namespace
}  // namespace kestrava::testing
