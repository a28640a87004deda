// Probing mounted file systems without blocking, and the locale's
// thousands separator.
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <condition_variable>
#include <fstream>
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

std::string Canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  return resolved ? std::string(resolved.get()) : std::string();
}

std::string BaseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// One statvfs answer, shared between the waiting caller and the helper
// thread; the thread holds only its own copies, so the caller may give up
// and return while the thread is still stuck in the kernel.
struct Probe {
  std::string root;
  volumes_detail::SpaceQuery query;
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool ok = false;
  std::uint64_t freeBytes = 0;
  std::uint64_t totalBytes = 0;
};

// Roots whose helper thread has not come back yet. A dead mount is not
// probed again while its previous probe hangs, so helpers do not pile up.
// Shared by the library and every helper thread: a helper still running
// when the process exits keeps the list alive, and the library's reference
// goes when it is unloaded (its helpers were joined first), so the list is
// never used after it is freed and not left behind by an unload.
struct InFlight {
  std::mutex mutex;
  std::set<std::string> roots;
};
const std::shared_ptr<InFlight>& InFlightRoots() {
  static const std::shared_ptr<InFlight> registry = std::make_shared<InFlight>();
  return registry;
}

void RunProbe(const std::shared_ptr<Probe>& probe, const std::shared_ptr<InFlight>& inFlight) {
  std::uint64_t freeBytes = 0;
  std::uint64_t totalBytes = 0;
  bool ok = false;
  try {
    ok = probe->query(probe->root, freeBytes, totalBytes);
  } catch (...) {
    ok = false;
  }
  {
    std::lock_guard lock(probe->mutex);
    probe->finished = true;
    probe->ok = ok;
    probe->freeBytes = freeBytes;
    probe->totalBytes = totalBytes;
  }
  probe->done.notify_all();
  std::lock_guard lock(inFlight->mutex);
  inFlight->roots.erase(probe->root);
}

// Starts the helper thread; null when the root is still in flight from an
// earlier probe or no thread can be started.
std::shared_ptr<Probe> StartProbe(const std::string& root,
                                  const volumes_detail::SpaceQuery& query) {
  std::shared_ptr<InFlight> inFlight = InFlightRoots();
  {
    std::lock_guard lock(inFlight->mutex);
    if (!inFlight->roots.insert(root).second) return nullptr;
  }
  auto probe = std::make_shared<Probe>();
  probe->root = root;
  probe->query = query;
  try {
    // A mount that does not answer keeps its probe waiting. The thread is
    // joined once it ends; an unload waits for it only so long and then
    // leaves it running, with the library kept loaded for it. It touches
    // only what it holds through shared_ptr.
    const ThreadEndedFlag ended = NewThreadEndedFlag();
    const ThreadLeaveFlag leave = NewThreadLeaveFlag();
    HandOverLeavableThread(std::thread([probe, ended, leave, inFlight]() mutable {
                             RunProbe(probe, inFlight);
                             probe.reset();
                             inFlight.reset();
                             // Left at unload: nobody joins it or reads its flag.
                             if (ClaimThreadEnd(leave))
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

std::string ReadMountTable() {
  std::ifstream in("/proc/self/mounts", std::ios::binary);
  std::string text;
  // The table is generated text, a few kilobytes; cap it anyway.
  constexpr std::size_t kMaxTable = 4u << 20;
  char buf[8192];
  while (in && text.size() < kMaxTable) {
    in.read(buf, sizeof buf);
    text.append(buf, static_cast<std::size_t>(in.gcount()));
  }
  return text;
}

}  // namespace

namespace volumes_detail {

bool QuerySpace(const std::string& root, std::uint64_t& freeBytes, std::uint64_t& totalBytes) {
  struct statvfs vfs {};
  struct stat st {};
  // A mount point that is a file (a bind-mounted file) is no volume.
  if (statvfs(root.c_str(), &vfs) != 0 || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return false;
  }
  freeBytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  totalBytes = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  return true;
}

bool IsRemovableBlockDevice(std::string_view device, const std::string& sysRoot) {
  if (device.rfind("/dev/", 0) != 0 || device.find('\0') != std::string_view::npos) return false;
  std::string node = Canonical(std::string(device));
  if (node.empty()) node = std::string(device);
  const std::string name = BaseName(node);
  if (name.empty() || name == "." || name == "..") return false;
  std::string disk = name;
  const std::string classEntry = sysRoot + "/class/block/" + name;
  if (Exists(classEntry + "/partition")) {
    // A partition's folder sits inside its disk's folder.
    const std::string resolved = Canonical(classEntry);
    if (resolved.empty()) return false;
    disk = BaseName(resolved.substr(0, resolved.rfind('/')));
  }
  std::ifstream removable(sysRoot + "/block/" + disk + "/removable");
  char flag = '0';
  return removable.get(flag) && flag == '1';
}

char SeparatorToAnsi(std::string_view separator) {
  if (separator.empty()) return ' ';
  if (separator.size() == 1) {
    const auto b = static_cast<unsigned char>(separator[0]);
    if (b < 0x80) return separator[0];
    // From an 8-bit locale: 0xA0 is the no-break space in the common ones.
    return b == 0xA0 ? '\xA0' : ' ';
  }
  const std::u16string units = Utf8ToUtf16(separator);
  if (units.size() != 1 || units[0] == 0xFFFD) return ' ';
  const char16_t u = units[0];
  // Narrow and thin no-break spaces: Windows uses the no-break space.
  if (u == 0x202F || u == 0x2009 || u == 0x2007) return '\xA0';
  const std::string bytes = Utf16ToCodePage(units, CodePage::Win1251, '\0');
  return bytes.size() == 1 && bytes[0] != '\0' ? bytes[0] : ' ';
}

std::vector<VolumeInfo> ProbeTable(
    const std::vector<MountEntry>& table, std::chrono::milliseconds timeout,
    const SpaceQuery& query, const std::function<bool(std::string_view device)>& isRemovable) {
  struct Candidate {
    VolumeInfo info;
    std::shared_ptr<Probe> probe;
  };
  std::vector<Candidate> candidates;
  std::set<std::string> devices;
  std::set<std::string> roots;
  for (const MountEntry& entry : table) {
    VolumeKind kind;
    if (!ClassifyMount(entry, isRemovable(entry.device), kind)) continue;
    // A later mount on the same folder shows the same place again.
    if (!roots.insert(entry.root).second) continue;
    // A second mount of one device (a bind mount, a btrfs subvolume) is the
    // same space. Memory file systems and overlays have no real device: each
    // mount is its own.
    const bool ownDevice = kind == VolumeKind::Ram || entry.fsType == "overlay";
    if (!ownDevice && !devices.insert(entry.device).second) continue;
    VolumeInfo info;
    info.root = entry.root;
    info.kind = kind;
    candidates.push_back({std::move(info), nullptr});
  }
  // All probes run at once, so several dead mounts cost one time-out.
  for (Candidate& c : candidates) c.probe = StartProbe(c.info.root, query);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<VolumeInfo> volumes;
  for (Candidate& c : candidates) {
    if (!c.probe) continue;
    std::unique_lock lock(c.probe->mutex);
    if (!c.probe->done.wait_until(lock, deadline, [&] { return c.probe->finished; })) continue;
    // No size at all (a tmpfs without a limit reports none): nothing to report.
    if (!c.probe->ok || c.probe->totalBytes == 0) continue;
    c.info.freeBytes = c.probe->freeBytes;
    c.info.totalBytes = c.probe->totalBytes;
    volumes.push_back(std::move(c.info));
  }
  return volumes;
}

}  // namespace volumes_detail

std::vector<VolumeInfo> ProbeVolumes(std::chrono::milliseconds timeout) {
  return ProbeVolumes(ParseMountTable(ReadMountTable()), timeout);
}

std::vector<VolumeInfo> ProbeVolumes(const std::vector<MountEntry>& table,
                                     std::chrono::milliseconds timeout) {
  return volumes_detail::ProbeTable(
      table, timeout, &volumes_detail::QuerySpace,
      [](std::string_view device) { return volumes_detail::IsRemovableBlockDevice(device); });
}

char ThousandsSeparator() {
  // The environment's LC_NUMERIC, whatever the process locale is set to.
  locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return ' ';
  const std::string separator = nl_langinfo_l(THOUSEP, locale);
  freelocale(locale);
  return volumes_detail::SeparatorToAnsi(separator);
}

}  // namespace kestrava
