// TMyTimer: when it is armed, that it ticks on the main thread, and that a
// failing handler does not escape.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "icq/client/MyTimer.h"
#include "platform/Diagnostics.h"
#include "platform/MainThread.h"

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

TEST(MyTimer, TicksOnTheMainThreadAndLogsHandlerFailures) {
  std::vector<std::string> logged;  // written on the main thread, where the timer ticks
  const DiagnosticWriter previous =
      SetDiagnosticWriter([&logged](const std::string& line) { logged.push_back(line); });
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
  SetDiagnosticWriter(previous);
  ASSERT_EQ(logged.size(), static_cast<std::size_t>(seen));
  EXPECT_EQ(logged.front(), "Kestrava: the client's timer handler threw: handler failure");
}

}  // namespace
}  // namespace kestrava::testing
