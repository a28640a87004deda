// Asking the volumes about themselves without blocking the caller: each
// query runs on a leavable helper thread of its own, and the caller waits
// for all of them together up to one deadline.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/OwnedThreads.h"
#include "platform/VolumesDetail.h"

namespace kestrava::volumes_detail {

namespace {

// One volume's answer, shared between the waiting caller and its helper,
// which holds only its own copies: the caller may give up and return while
// the helper is still stuck in the system.
struct Probe {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool listed = false;
  VolumeInfo info;
};

// Roots whose helper has not come back yet. A volume that does not answer
// is not asked again while its previous query hangs, so helpers do not pile
// up. Shared by the library and every helper thread: a helper still running
// when the process exits, or left running at an unload, keeps the list
// alive, and the library's reference goes when the library does.
struct InFlight {
  std::mutex mutex;
  std::set<std::string> roots;
};
const std::shared_ptr<InFlight>& InFlightRoots() {
  static const std::shared_ptr<InFlight> registry = std::make_shared<InFlight>();
  return registry;
}

// The hook between a helper's two last steps (tests only); see
// SetProbeStepHookForTest. Held by every helper as the in-flight list is.
struct StepHook {
  std::mutex mutex;
  ProbeStepHook hook;
};
const std::shared_ptr<StepHook>& StepHookSlot() {
  static const std::shared_ptr<StepHook> slot = std::make_shared<StepHook>();
  return slot;
}
ProbeStepHook CurrentStepHook(StepHook& slot) {
  std::lock_guard lock(slot.mutex);
  return slot.hook;
}

// Starts the helper for `volume`; null when its root is still in flight
// from an earlier probe or no thread can be started.
std::shared_ptr<Probe> StartProbe(VolumeInfo volume, const VolumeQuery& query) {
  std::shared_ptr<InFlight> inFlight = InFlightRoots();
  std::shared_ptr<StepHook> stepHook = StepHookSlot();
  const std::string root = volume.root;
  {
    std::lock_guard lock(inFlight->mutex);
    if (!inFlight->roots.insert(root).second) return nullptr;
  }
  auto probe = std::make_shared<Probe>();
  const bool started = StartLeavableThread(
      [probe, inFlight, stepHook, root, query, volume = std::move(volume)]() mutable {
        bool listed = false;
        try {
          listed = query(root, volume);
        } catch (...) {
          listed = false;
        }
        // The root leaves the in-flight set before the answer is published:
        // a caller that has its answer may ask again at once (a second disk
        // report right after the first) and must find the volume free.
        {
          std::lock_guard lock(inFlight->mutex);
          inFlight->roots.erase(root);
        }
        if (const ProbeStepHook hook = CurrentStepHook(*stepHook)) hook(root);
        {
          std::lock_guard lock(probe->mutex);
          probe->finished = true;
          probe->listed = listed;
          probe->info = std::move(volume);
        }
        probe->done.notify_all();
      });
  if (!started) {
    std::lock_guard lock(inFlight->mutex);
    inFlight->roots.erase(root);
    return nullptr;
  }
  return probe;
}

}  // namespace

void SetProbeStepHookForTest(ProbeStepHook hook) {
  StepHook& slot = *StepHookSlot();
  std::lock_guard lock(slot.mutex);
  slot.hook = std::move(hook);
}

std::vector<VolumeInfo> ProbeEach(std::vector<VolumeInfo> volumes,
                                  std::chrono::milliseconds timeout, const VolumeQuery& query) {
  std::vector<std::shared_ptr<Probe>> probes;
  probes.reserve(volumes.size());
  for (VolumeInfo& volume : volumes) probes.push_back(StartProbe(std::move(volume), query));
  // All probes run at once, so several dead volumes cost one time-out.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<VolumeInfo> answered;
  for (const auto& probe : probes) {
    if (!probe) continue;
    std::unique_lock lock(probe->mutex);
    if (!probe->done.wait_until(lock, deadline, [&] { return probe->finished; })) continue;
    if (probe->listed) answered.push_back(probe->info);
  }
  return answered;
}

}  // namespace kestrava::volumes_detail
