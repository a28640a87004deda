// The probe helper's last two steps: a root leaves the in-flight set before
// its answer is published, so a caller that has its answer can always ask
// the same volume again at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/VolumesDetail.h"
#include "support/settle_threads.h"

namespace kestrava {
namespace {

using namespace std::chrono_literals;

bool AnswerDisk(const std::string& root, VolumeInfo& info) {
  info.root = root;
  info.kind = VolumeKind::Hdd;
  info.totalBytes = 4096;
  return true;
}

// Removes the hook however the test ends.
struct HookGuard {
  ~HookGuard() { volumes_detail::SetProbeStepHookForTest({}); }
};

// The hook holds the first helper between its two steps and, there, probes
// the same root again. Had the answer been published first, the caller would
// already have it while the root is still in flight, and the second probe
// would list nothing.
TEST(ProbeOrderTest, ARootIsFreeBeforeItsAnswerIsPublished) {
  ASSERT_TRUE(testing::SettleHandedOverThreads());
  struct Nested {
    std::atomic<bool> entered{false};
    std::atomic<bool> done{false};
    std::size_t listed = 0;  // written before `done`
  };
  const std::string root = "probe-order-root";
  auto nested = std::make_shared<Nested>();
  HookGuard guard;
  volumes_detail::SetProbeStepHookForTest([nested, root](const std::string& r) {
    if (r != root || nested->entered.exchange(true)) return;
    nested->listed = volumes_detail::ProbeEach({VolumeInfo{root}}, 30s, AnswerDisk).size();
    nested->done = true;
  });

  const auto first = volumes_detail::ProbeEach({VolumeInfo{root}}, 30s, AnswerDisk);
  ASSERT_EQ(first.size(), 1u);
  const bool answeredFirst = !nested->done.load();
  ASSERT_TRUE(testing::SettleHandedOverThreads());
  EXPECT_FALSE(answeredFirst) << "the answer was published before the root left the in-flight set";
  ASSERT_TRUE(nested->done.load());
  EXPECT_EQ(nested->listed, 1u) << "the volume was still in flight when asked again";

  // Asked in a tight loop, it is listed every time.
  volumes_detail::SetProbeStepHookForTest({});
  for (int round = 0; round < 50; ++round) {
    ASSERT_EQ(volumes_detail::ProbeEach({VolumeInfo{root}}, 30s, AnswerDisk).size(), 1u)
        << "round " << round;
  }
  EXPECT_TRUE(testing::SettleHandedOverThreads());
}

}  // namespace
}  // namespace kestrava
