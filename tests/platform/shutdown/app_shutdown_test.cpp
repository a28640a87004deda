// Hand-offs when the application object goes away: waiting workers are
// released with false, later hand-offs are refused, and a new application
// object is served again. Own main(): this test creates and destroys the
// application object itself.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/MainThread.h"

namespace kestrava {
namespace {

using namespace std::chrono_literals;

int gArgc = 1;
char gArg0[] = "app_shutdown_test";
char* gArgv[] = {gArg0, nullptr};

TEST(AppShutdownTest, WaitingWorkersAreReleasedAndLaterHandOffsRefused) {
  auto app = std::make_unique<QCoreApplication>(gArgc, gArgv);
  std::atomic<bool> ran{false};
  std::atomic<int> queued{0};
  auto plain = std::async(std::launch::async, [&] {
    ++queued;
    return RunOnMainThread([&] { ran = true; });
  });
  HandOffGate gate;
  auto gated = std::async(std::launch::async, [&] {
    ++queued;
    return gate.Run([&] { ran = true; });
  });
  while (queued < 2) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(50ms);  // let both reach their wait
  app.reset();

  ASSERT_EQ(plain.wait_for(10s), std::future_status::ready) << "worker hangs after shutdown";
  ASSERT_EQ(gated.wait_for(10s), std::future_status::ready) << "gate hangs after shutdown";
  EXPECT_FALSE(plain.get());
  EXPECT_FALSE(gated.get());
  EXPECT_FALSE(ran);

  EXPECT_FALSE(MainThreadAvailable());
  EXPECT_FALSE(IsMainThread());
  EXPECT_FALSE(RunOnMainThread([&] { ran = true; }));
  EXPECT_FALSE(PostToMainThread([&] { ran = true; }));
  EXPECT_FALSE(
      std::async(std::launch::async, [&] { return RunOnMainThread([&] { ran = true; }); }).get());
  EXPECT_FALSE(ran);

  // A new application object is a new main thread to serve.
  app = std::make_unique<QCoreApplication>(gArgc, gArgv);
  std::atomic<int> result{-1};
  std::thread worker([&] { result = RunOnMainThread([&] { ran = true; }); });
  EXPECT_TRUE(PumpMainThreadUntil([&] { return result.load() != -1; }, 10000));
  worker.join();
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(ran);
  app.reset();
}

}  // namespace
}  // namespace kestrava

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
