// Drives C: to Z: on Windows, probed without blocking the caller: each
// drive's volume query runs on a helper thread, and a drive that does not
// answer within the time-out (a disconnected network drive) is left out. A
// helper holds its own reference on the library, so one still stuck when the
// host unloads the plug-in can be left behind (platform/OwnedThreads.h).
#include <windows.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/CodePage.h"
#include "platform/OwnedThreads.h"
#include "platform/Volumes.h"
#include "platform/VolumesDetail.h"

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

// Roots whose helper has not come back: not asked again meanwhile. Shared
// by the library and every helper thread, so a helper that outlives an
// unload still has it.
struct InFlight {
  std::mutex mutex;
  std::set<std::string> roots;
};
const std::shared_ptr<InFlight>& InFlightRoots() {
  static const std::shared_ptr<InFlight> registry = std::make_shared<InFlight>();
  return registry;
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
  const BOOL ok = ::GetVolumeInformationA(root.c_str(), volumeName, 256, &serial, &maxComponent,
                                          &flags, fileSystem, 256);
  ::SetErrorMode(previous);
  return ok != FALSE;
}

// A reference on the module that holds this code, taken for a helper
// thread: the host's FreeLibrary cannot unmap the library while a helper
// still runs in it. Released by the destructor (the host still holds the
// library then), or by ReleaseAndExitThread when the helper was left at
// unload and its reference may be the last one.
class ModuleReference {
 public:
  ModuleReference() {
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                         reinterpret_cast<LPCWSTR>(reinterpret_cast<const void*>(&ProbeVolume)),
                         &module_);
  }
  ~ModuleReference() {
    if (module_ != nullptr) ::FreeLibrary(module_);
  }
  ModuleReference(ModuleReference&& other) noexcept : module_(other.module_) {
    other.module_ = nullptr;
  }
  ModuleReference(const ModuleReference&) = delete;
  ModuleReference& operator=(const ModuleReference&) = delete;
  ModuleReference& operator=(ModuleReference&&) = delete;

  // Drops the reference and ends the calling thread in one system call that
  // does not return into the (possibly unmapped) library.
  [[noreturn]] void ReleaseAndExitThread() {
    HMODULE module = module_;
    module_ = nullptr;
    if (module != nullptr) ::FreeLibraryAndExitThread(module, 0);
    ::ExitThread(0);
  }

 private:
  HMODULE module_ = nullptr;
};

void RunProbe(Probe& probe, InFlight& inFlight, const volumes_detail::DriveQuery& query) {
  VolumeInfo info;
  bool listed = false;
  try {
    listed = query(probe.root, info);
  } catch (...) {
    listed = false;
  }
  {
    std::lock_guard lock(probe.mutex);
    probe.finished = true;
    probe.listed = listed;
    probe.info = std::move(info);
  }
  probe.done.notify_all();
  std::lock_guard lock(inFlight.mutex);
  inFlight.roots.erase(probe.root);
}

std::shared_ptr<Probe> StartProbe(const std::string& root,
                                  const volumes_detail::DriveQuery& query) {
  std::shared_ptr<InFlight> inFlight = InFlightRoots();
  {
    std::lock_guard lock(inFlight->mutex);
    if (!inFlight->roots.insert(root).second) return nullptr;
  }
  auto probe = std::make_shared<Probe>();
  probe->root = root;
  try {
    // A drive that does not answer keeps its probe waiting. The thread is
    // joined once it ends; an unload waits for it only so long and then
    // leaves it running with its own reference on the library.
    ThreadEndedFlag ended = NewThreadEndedFlag();
    ThreadLeaveFlag leave = NewThreadLeaveFlag();
    HandOverLeavableThread(std::thread([probe, inFlight, ask = volumes_detail::DriveQuery(query),
                                        ended, leave, module = ModuleReference()]() mutable {
                             RunProbe(*probe, *inFlight, ask);
                             probe.reset();
                             inFlight.reset();
                             ask = nullptr;
                             if (!ClaimThreadEnd(leave)) {
                               // Left at unload: nobody waits for this thread, and the library
                               // may be gone once its reference is dropped.
                               ended.reset();
                               leave.reset();
                               module.ReleaseAndExitThread();
                             }
                             ended->store(true, std::memory_order_release);
                           }),
                           ended, leave);
  } catch (const std::system_error&) {
    std::lock_guard lock(inFlight->mutex);
    inFlight->roots.erase(root);
    return nullptr;
  }
  return probe;
}

}  // namespace

namespace volumes_detail {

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

std::vector<VolumeInfo> ProbeDrives(std::uint32_t present, std::chrono::milliseconds timeout,
                                    const DriveQuery& query) {
  std::vector<std::shared_ptr<Probe>> probes;
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    if ((present & (1u << (letter - 'A'))) == 0) continue;
    std::string root{letter, ':', '\\'};
    if (auto probe = StartProbe(root, query)) probes.push_back(std::move(probe));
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

}  // namespace volumes_detail

std::vector<VolumeInfo> ProbeVolumes(std::chrono::milliseconds timeout) {
  // Letters with no drive at all are not probed (GetLogicalDrives does not
  // touch the drives).
  return volumes_detail::ProbeDrives(::GetLogicalDrives(), timeout, volumes_detail::QueryDrive);
}

std::vector<VolumeInfo> ProbeVolumes(const std::vector<MountEntry>& /*table*/,
                                     std::chrono::milliseconds timeout) {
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
