// The mounted file systems on Linux: the mount table, removable disks,
// statvfs, and the locale's thousands separator.
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <fstream>
#include <memory>
#include <set>

#include "platform/CodePage.h"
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
  std::vector<VolumeInfo> candidates;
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
    candidates.push_back(std::move(info));
  }
  return ProbeEach(std::move(candidates), timeout,
                   [query](const std::string& root, VolumeInfo& info) {
                     // No size at all (a tmpfs without a limit reports none):
                     // nothing to report.
                     return query(root, info.freeBytes, info.totalBytes) && info.totalBytes != 0;
                   });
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
