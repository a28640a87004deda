// Drives C: to Z: on Windows, probed without blocking the caller: each
// drive's volume query runs on a helper thread, and a drive that does not
// answer within the time-out (a disconnected network drive) is left out.
#include <windows.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/CodePage.h"
#include "platform/OwnedThreads.h"
#include "platform/Volumes.h"

namespace kestrava {

namespace {

// One drive's answer, shared between the waiting caller and its helper.
struct Probe {
  std::string root;
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool listed = false;
  VolumeInfo info;
};

// Roots whose helper has not come back: not asked again meanwhile.
struct InFlight {
  std::mutex mutex;
  std::set<std::string> roots;
};
InFlight& InFlightRoots() {
  static auto* registry = new InFlight;
  return *registry;
}

// Whether the root answers a volume query, with the critical-error dialog
// ("insert a disk") switched off around it.
bool ProbeVolume(const std::string& root) {
  const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS);
  char volumeName[256 + 1];
  char fileSystem[256 + 1];
  DWORD serial = 0;
  DWORD maxComponent = 0;
  DWORD flags = 0;
  const BOOL ok = ::GetVolumeInformationA(root.c_str(), volumeName, 256, &serial, &maxComponent, &flags,
                                          fileSystem, 256);
  ::SetErrorMode(previous);
  return ok != FALSE;
}

// The drive's kind and space; false when it is not listed.
bool QueryDrive(const std::string& root, VolumeInfo& info) {
  if (!ProbeVolume(root)) return false;
  switch (::GetDriveTypeA(root.c_str())) {
    case DRIVE_REMOVABLE: info.kind = VolumeKind::Flash; break;
    case DRIVE_FIXED: info.kind = VolumeKind::Hdd; break;
    case DRIVE_REMOTE: info.kind = VolumeKind::Net; break;
    case DRIVE_RAMDISK: info.kind = VolumeKind::Ram; break;
    default: return false;  // CD-ROM, unknown, no root
  }
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  // A drive whose byte counts cannot be read is shown with zeros.
  if (::GetDiskFreeSpaceExA(root.c_str(), &available, &total, nullptr)) {
    info.freeBytes = available.QuadPart;
    info.totalBytes = total.QuadPart;
  }
  info.root = root;
  return true;
}

void RunProbe(const std::shared_ptr<Probe>& probe) {
  VolumeInfo info;
  bool listed = false;
  try {
    listed = QueryDrive(probe->root, info);
  } catch (...) {
    listed = false;
  }
  {
    std::lock_guard lock(probe->mutex);
    probe->finished = true;
    probe->listed = listed;
    probe->info = std::move(info);
  }
  probe->done.notify_all();
  InFlight& inFlight = InFlightRoots();
  std::lock_guard lock(inFlight.mutex);
  inFlight.roots.erase(probe->root);
}

std::shared_ptr<Probe> StartProbe(const std::string& root) {
  InFlight& inFlight = InFlightRoots();
  {
    std::lock_guard lock(inFlight.mutex);
    if (!inFlight.roots.insert(root).second) return nullptr;
  }
  auto probe = std::make_shared<Probe>();
  probe->root = root;
  try {
    // A drive that does not answer keeps its probe waiting; the thread is
    // joined once it ends, at the latest when the library is unloaded.
    const ThreadEndedFlag ended = NewThreadEndedFlag();
    HandOverThread(std::thread([probe, ended] {
                     RunProbe(probe);
                     ended->store(true, std::memory_order_release);
                   }),
                   ended);
  } catch (const std::system_error&) {
    std::lock_guard lock(inFlight.mutex);
    inFlight.roots.erase(root);
    return nullptr;
  }
  return probe;
}

}  // namespace

std::vector<VolumeInfo> ProbeVolumes(std::chrono::milliseconds timeout) {
  // Letters with no drive at all are not probed (GetLogicalDrives does not
  // touch the drives).
  const DWORD present = ::GetLogicalDrives();
  std::vector<std::shared_ptr<Probe>> probes;
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    if ((present & (1u << (letter - 'A'))) == 0) continue;
    std::string root{letter, ':', '\\'};
    if (auto probe = StartProbe(root)) probes.push_back(std::move(probe));
  }
  // All probes run at once, so several dead drives cost one time-out.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<VolumeInfo> volumes;
  for (const auto& probe : probes) {
    std::unique_lock lock(probe->mutex);
    if (!probe->done.wait_until(lock, deadline, [&] { return probe->finished; })) continue;
    if (probe->listed) volumes.push_back(probe->info);
  }
  return volumes;
}

std::vector<VolumeInfo> ProbeVolumes(const std::vector<MountEntry>& /*table*/, std::chrono::milliseconds timeout) {
  // Windows has drive letters, not a mount table.
  return ProbeVolumes(timeout);
}

char ThousandsSeparator() {
  wchar_t separator[8] = {};
  const int n = ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, 8);
  if (n != 2) return ' ';  // one character and its zero
  const std::u16string unit(1, static_cast<char16_t>(separator[0]));
  const std::string bytes = Utf16ToCodePage(unit, CodePage::Win1251, '\0');
  return bytes.size() == 1 && bytes[0] != '\0' ? bytes[0] : ' ';
}

}  // namespace kestrava
