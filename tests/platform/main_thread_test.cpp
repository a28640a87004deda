// Hand-offs to the main thread, the cancellable gate, pumping and the timer.
// The test thread is the main thread (test main creates the application).
#include "platform/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/OwnedThreads.h"
#include "support/settle_threads.h"

namespace kestrava {
namespace {

using namespace std::chrono_literals;
constexpr int kWaitMs = 10000;  // generous: machines are loaded in CI

// The diagnostic lines written while it lives (any thread).
class CapturedDiagnostics {
 public:
  CapturedDiagnostics() {
    previous_ = SetDiagnosticWriter([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~CapturedDiagnostics() { SetDiagnosticWriter(previous_); }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  DiagnosticWriter previous_;
};

TEST(MainThreadTest, TheTestThreadIsTheMainThread) {
  EXPECT_TRUE(MainThreadAvailable());
  EXPECT_TRUE(IsMainThread());
  bool workerSaysMain = true;
  std::thread([&] { workerSaysMain = IsMainThread(); }).join();
  EXPECT_FALSE(workerSaysMain);
}

TEST(MainThreadTest, OnTheMainThreadRunIsADirectCall) {
  bool ran = false;
  EXPECT_TRUE(RunOnMainThread([&] { ran = true; }));
  EXPECT_TRUE(ran);  // no event processing happened in between
}

TEST(MainThreadTest, WorkerWaitsUntilTheHandlerHasReturnedOnTheMainThread) {
  const auto mainId = std::this_thread::get_id();
  std::thread::id ranOn;
  bool handlerFinished = false;
  bool finishedWhenRunReturned = false;
  std::atomic<bool> workerDone{false};
  bool result = false;
  std::thread worker([&] {
    result = RunOnMainThread([&] {
      ranOn = std::this_thread::get_id();
      std::this_thread::sleep_for(50ms);
      handlerFinished = true;
    });
    finishedWhenRunReturned = handlerFinished;
    workerDone = true;
  });
  // Until the main thread processes events the worker must stay blocked.
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(workerDone);
  EXPECT_TRUE(PumpMainThreadUntil([&] { return workerDone.load(); }, kWaitMs));
  worker.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(ranOn, mainId);
  EXPECT_TRUE(finishedWhenRunReturned);
}

TEST(MainThreadTest, AFailureInAHandlerStaysOnTheMainThreadAndIsLogged) {
  CapturedDiagnostics diagnostics;
  std::atomic<int> results{0};
  std::thread worker([&] {
    if (RunOnMainThread([] { throw std::runtime_error("handler failed"); })) ++results;
    if (RunOnMainThread([] { throw 42; })) ++results;
  });
  EXPECT_TRUE(PumpMainThreadUntil([&] { return results.load() == 2; }, kWaitMs));
  worker.join();
  EXPECT_TRUE(RunOnMainThread([] { throw std::logic_error("direct call"); }));
  EXPECT_TRUE(PostToMainThread([] { throw std::runtime_error("posted"); }));
  EXPECT_TRUE(PumpMainThreadUntil([&] { return diagnostics.Lines().size() == 4; }, kWaitMs));
  EXPECT_EQ(
      diagnostics.Lines(),
      (std::vector<std::string>{"Kestrava: a hand-off to the main thread threw: handler failed",
                                "Kestrava: a hand-off to the main thread threw: unknown exception",
                                "Kestrava: a call on the main thread threw: direct call",
                                "Kestrava: a hand-off to the main thread threw: posted"}));
}

TEST(MainThreadTest, ManyWorkersHandOffAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kEach = 200;
  int counter = 0;  // touched only on the main thread, so no atomics
  std::atomic<int> wrongThread{0};
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        EXPECT_TRUE(RunOnMainThread([&] {
          if (!IsMainThread()) ++wrongThread;
          ++counter;
        }));
      }
      ++finished;
    });
  }
  EXPECT_TRUE(PumpMainThreadUntil([&] { return finished.load() == kThreads; }, 60000));
  for (auto& w : workers) w.join();
  EXPECT_EQ(counter, kThreads * kEach);
  EXPECT_EQ(wrongThread, 0);
}

TEST(MainThreadTest, PostedWorkRunsLaterInOrder) {
  std::vector<int> order;
  EXPECT_TRUE(PostToMainThread([&] { order.push_back(1); }));
  std::thread([&] { EXPECT_TRUE(PostToMainThread([&] { order.push_back(2); })); }).join();
  EXPECT_TRUE(PostToMainThread([&] { throw std::runtime_error("ignored"); }));
  EXPECT_TRUE(PostToMainThread([&] { order.push_back(3); }));
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(PumpMainThreadUntil([&] { return order.size() == 3; }, kWaitMs));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// The unload's wait for handed-over threads: ordinary threads and leavable
// ones that end in time are joined; a leavable thread stuck past the limit
// (a drive that does not answer) is left running, is told so when it ends,
// and does not hold the unload.
TEST(FinishMainThreadWorkTest, JoinsWhatEndsAndLeavesOnlyAStuckLeavableThread) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> claimed{-1};  // ClaimThreadEnd's answer once it ended
  };
  // Threads handed over by earlier tests end first: this test counts its own.
  ASSERT_TRUE(testing::SettleHandedOverThreads());
  auto gate = std::make_shared<Gate>();
  const auto waitForGate = [gate] {
    std::unique_lock lock(gate->mutex);
    gate->opened.wait(lock, [&] { return gate->open; });
  };

  // An ordinary thread still busy when the unload starts.
  const ThreadEndedFlag slowEnded = NewThreadEndedFlag();
  HandOverThread(std::thread([slowEnded] {
                   std::this_thread::sleep_for(50ms);
                   slowEnded->store(true);
                 }),
                 slowEnded);
  // A leavable thread that has ended before the unload.
  auto quickClaim = std::make_shared<std::atomic<int>>(-1);
  const ThreadEndedFlag quickEnded = NewThreadEndedFlag();
  const ThreadLeaveFlag quickLeave = NewThreadLeaveFlag();
  HandOverLeavableThread(std::thread([quickClaim, quickEnded, quickLeave] {
                           *quickClaim = ClaimThreadEnd(quickLeave) ? 1 : 0;
                           quickEnded->store(true);
                         }),
                         quickEnded, quickLeave);
  // A leavable thread stuck until the gate opens.
  const ThreadEndedFlag stuckEnded = NewThreadEndedFlag();
  const ThreadLeaveFlag stuckLeave = NewThreadLeaveFlag();
  HandOverLeavableThread(std::thread([gate, waitForGate, stuckEnded, stuckLeave] {
                           waitForGate();
                           gate->claimed = ClaimThreadEnd(stuckLeave) ? 1 : 0;
                           // Left: nobody joins it, so it sets no flag.
                           if (gate->claimed == 1) stuckEnded->store(true);
                         }),
                         stuckEnded, stuckLeave);
  while (!quickEnded->load()) std::this_thread::sleep_for(1ms);

  CapturedDiagnostics diagnostics;
  EXPECT_EQ(FinishMainThreadWork(300ms), 1u);
  EXPECT_EQ(HandedOverThreadCount(), 0u);
  EXPECT_TRUE(slowEnded->load()) << "an ordinary thread is waited for, never left";
  EXPECT_EQ(quickClaim->load(), 1) << "a leavable thread that ended in time ends as usual";
  const auto lines = diagnostics.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("left 1 drive probe thread"), std::string::npos) << lines[0];

  {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->opened.notify_all();
  const auto claimed = [&] { return gate->claimed.load() != -1; };
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!claimed() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(gate->claimed.load(), 0) << "the left thread learns that nobody waits for it";
  // With nothing handed over, finishing returns at once and leaves nothing.
  EXPECT_EQ(FinishMainThreadWork(0ms), 0u);
}

// The helper that every leavable thread runs through: what its work throws
// stays inside the thread and is logged, the work's captures are dropped
// before the thread claims its end, and the unload joins it like any other.
TEST(FinishMainThreadWorkTest, ALeavableThreadsFailureIsLoggedAndItIsJoined) {
  CapturedDiagnostics diagnostics;
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> watch = captured;
  std::atomic<bool> ran{false};
  ASSERT_TRUE(StartLeavableThread([captured = std::move(captured), &ran] {
    ran = true;
    throw std::runtime_error("probe failed");
  }));
  EXPECT_EQ(FinishMainThreadWork(30s), 0u) << "a thread that ends in time is never left";
  EXPECT_EQ(HandedOverThreadCount(), 0u);
  EXPECT_TRUE(ran.load());
  EXPECT_TRUE(watch.expired()) << "the work and what it captured are gone with the thread";
  EXPECT_EQ(diagnostics.Lines(),
            std::vector<std::string>{"Kestrava: a leavable thread threw: probe failed"});
}

TEST(PumpMainThreadTest, NoticesAConditionChangedWithoutAnEventAndTimesOut) {
  std::atomic<bool> flag{false};
  std::thread setter([&] {
    std::this_thread::sleep_for(20ms);
    flag = true;  // no event is posted: the pump must still notice
  });
  EXPECT_TRUE(PumpMainThreadUntil([&] { return flag.load(); }, kWaitMs));
  setter.join();

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(PumpMainThreadUntil([] { return false; }, 30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

// A condition may take what it finds (a packet read from a socket): once it
// has said true it must not be asked again, or what it took is lost.
TEST(PumpMainThreadTest, AConditionIsNotAskedAgainAfterItSaidTrue) {
  std::atomic<bool> handedOff{false};
  std::thread worker([&] { EXPECT_TRUE(RunOnMainThread([&] { handedOff = true; })); });
  int asked = 0;
  int trueAt = 0;
  const bool result = PumpMainThreadUntil(
      [&] {
        ++asked;
        if (trueAt != 0 || !handedOff.load()) return false;
        trueAt = asked;
        return true;
      },
      kWaitMs);
  worker.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(asked, trueAt) << "asked again after it said true";
}

TEST(HandOffGateTest, RunsLikeRunOnMainThreadWhileOpen) {
  HandOffGate gate;
  std::thread::id ranOn;
  std::atomic<int> result{-1};
  std::thread worker([&] { result = gate.Run([&] { ranOn = std::this_thread::get_id(); }); });
  EXPECT_TRUE(PumpMainThreadUntil([&] { return result.load() != -1; }, kWaitMs));
  worker.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_FALSE(gate.Closed());
}

TEST(HandOffGateTest, CloseReleasesAWaitingWorkerAndTheQueuedHandOffIsSkipped) {
  HandOffGate gate;
  std::atomic<bool> handlerRan{false};
  std::atomic<int> result{-1};
  std::atomic<bool> started{false};
  std::thread worker([&] {
    started = true;
    result = gate.Run([&] { handlerRan = true; });
  });
  // The main thread does not pump, so the worker is stuck in Run (give it
  // time to get there; Close must release it wherever it is).
  while (!started) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(20ms);
  gate.Close();
  worker.join();  // would deadlock if Close did not release the worker
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(gate.Closed());
  // The queued hand-off is delivered now and must not run.
  PumpMainThreadUntil([] { return false; }, 50);
  EXPECT_FALSE(handlerRan);
  // A copy shares the channel; later hand-offs are refused at once.
  HandOffGate copy = gate;
  bool laterRan = false;
  std::thread([&] { EXPECT_FALSE(copy.Run([&] { laterRan = true; })); }).join();
  EXPECT_FALSE(copy.Run([&] { laterRan = true; }));
  EXPECT_FALSE(laterRan);
}

TEST(HandOffGateTest, CloseFromInsideTheHandlerReleasesTheWorker) {
  HandOffGate gate;
  std::atomic<int> result{-1};
  std::thread worker([&] { result = gate.Run([&] { gate.Close(); }); });
  EXPECT_TRUE(PumpMainThreadUntil([&] { return result.load() != -1; }, kWaitMs));
  worker.join();
  EXPECT_EQ(result, 0);
}

TEST(MainThreadTimerTest, DefaultsAndTicksOnTheMainThread) {
  CapturedDiagnostics diagnostics;
  MainThreadTimer timer;
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000u);
  // No handler yet: pumping is harmless.
  PumpMainThreadUntil([] { return false; }, 10);

  int ticks = 0;
  bool offMain = false;
  timer.SetInterval(5);
  timer.SetOnTimer([&] {
    if (!IsMainThread()) offMain = true;
    ++ticks;
    if (ticks == 2) throw std::runtime_error("handler failure stays inside");
  });
  EXPECT_TRUE(PumpMainThreadUntil([&] { return ticks >= 3; }, kWaitMs));
  EXPECT_FALSE(offMain);
  EXPECT_EQ(diagnostics.Lines(),
            std::vector<std::string>{
                "Kestrava: a main-thread timer's handler threw: handler failure stays inside"});

  timer.SetEnabled(false);
  const int stoppedAt = ticks;
  PumpMainThreadUntil([] { return false; }, 40);
  EXPECT_EQ(ticks, stoppedAt);

  timer.SetEnabled(true);
  EXPECT_TRUE(PumpMainThreadUntil([&] { return ticks > stoppedAt; }, kWaitMs));
  timer.SetInterval(0);  // a zero interval stops it, like a window timer
  const int zeroAt = ticks;
  PumpMainThreadUntil([] { return false; }, 40);
  EXPECT_EQ(ticks, zeroAt);
}

TEST(MainThreadTimerTest, AHandlerMayDestroyItsOwnTimer) {
  auto timer = std::make_unique<MainThreadTimer>();
  bool fired = false;
  timer->SetInterval(1);
  timer->SetOnTimer([&] {
    fired = true;
    timer.reset();
  });
  EXPECT_TRUE(PumpMainThreadUntil([&] { return fired; }, kWaitMs));
  PumpMainThreadUntil([] { return false; }, 20);
  EXPECT_EQ(timer, nullptr);
}

}  // namespace
}  // namespace kestrava
