// Reading the mount table and classifying its entries like drive types.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "platform/Volumes.h"

namespace kestrava {

namespace {

// Decodes the octal escapes the kernel writes for blanks, tabs, line feeds
// and backslashes in mount-table fields ("\040" is a space).
std::string DecodeField(std::string_view field) {
  const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && field.size() - i >= 4 && isOctal(field[i + 1]) &&
        isOctal(field[i + 2]) && isOctal(field[i + 3])) {
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      if (value <= 0xFF) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

bool IsFieldSpace(char c) { return c == ' ' || c == '\t'; }

// Network file systems: shares reached over the network.
// clang-format off
constexpr std::string_view kNetworkTypes[] = {
    "nfs",          "nfs4",          "cifs",           "smb3",           "smbfs",
    "ncpfs",        "sshfs",         "fuse.sshfs",     "afs",            "ceph",
    "fuse.ceph",    "fuse.ceph-fuse", "glusterfs",     "fuse.glusterfs", "lustre",
    "davfs",        "fuse.davfs2",   "fuse.rclone",    "fuse.s3fs",      "fuse.gcsfuse",
    "fuse.curlftpfs", "fuse.smbnetfs",
};

// File systems kept in memory.
constexpr std::string_view kRamTypes[] = {"tmpfs", "ramfs"};

// File systems on local storage. Overlay counts: it is the root of a
// container and its files live on a local disk. Unknown types mounted from
// a device node are taken as local storage too (see ClassifyMount).
constexpr std::string_view kDiskTypes[] = {
    "ext2",  "ext3",   "ext4",  "xfs",     "btrfs",   "vfat", "msdos",
    "exfat", "ntfs",   "ntfs3", "fuseblk", "f2fs",    "zfs",  "jfs",
    "reiserfs", "hfs", "hfsplus", "nilfs2", "bcachefs", "overlay",
};

// Left out: optical media and read-only images, and pseudo file systems
// that hold no user files.
constexpr std::string_view kLeftOutTypes[] = {
    "iso9660",  "udf",        "squashfs",  "erofs",       "cramfs",
    "proc",     "sysfs",      "cgroup",    "cgroup2",     "devtmpfs",
    "devpts",   "mqueue",     "debugfs",   "tracefs",     "securityfs",
    "pstore",   "bpf",        "configfs",  "fusectl",     "hugetlbfs",
    "autofs",   "binfmt_misc", "efivarfs", "nsfs",        "rpc_pipefs",
    "selinuxfs", "nfsd",      "9p",        "virtiofs",    "devfs",
    "usbfs",    "sockfs",     "pipefs",    "anon_inodefs", "fuse.gvfsd-fuse",
    "fuse.portal", "fuse.lxcfs", "fuse.snapfuse",
};
// clang-format on

template <std::size_t N>
bool Contains(const std::string_view (&list)[N], std::string_view type) {
  return std::find(std::begin(list), std::end(list), type) != std::end(list);
}

}  // namespace

std::vector<MountEntry> ParseMountTable(std::string_view text) {
  std::vector<MountEntry> entries;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    std::string_view fields[3];
    std::size_t count = 0;
    std::size_t i = 0;
    while (count < 3) {
      while (i < line.size() && IsFieldSpace(line[i])) ++i;
      if (i >= line.size()) break;
      const std::size_t start = i;
      while (i < line.size() && !IsFieldSpace(line[i])) ++i;
      fields[count++] = line.substr(start, i - start);
    }
    if (count < 3 || fields[0].front() == '#') continue;
    entries.push_back({DecodeField(fields[0]), DecodeField(fields[1]), DecodeField(fields[2])});
  }
  return entries;
}

bool ClassifyMount(const MountEntry& entry, bool isRemovable, VolumeKind& kind) {
  const std::string_view type = entry.fsType;
  if (entry.root.empty() || entry.root.front() != '/') return false;
  // The kernel's own trees hold no user files, whatever is mounted there
  // (containers mount a tmpfs on /sys/fs/cgroup, for one).
  for (std::string_view tree : {"/proc", "/sys"}) {
    if (entry.root.rfind(tree, 0) == 0 &&
        (entry.root.size() == tree.size() || entry.root[tree.size()] == '/'))
      return false;
  }
  if (Contains(kLeftOutTypes, type)) return false;
  if (Contains(kNetworkTypes, type)) {
    kind = VolumeKind::Net;
    return true;
  }
  if (Contains(kRamTypes, type)) {
    kind = VolumeKind::Ram;
    return true;
  }
  const bool fromDevice = entry.device.rfind("/dev/", 0) == 0;
  if (!Contains(kDiskTypes, type) && !fromDevice) return false;
  kind = isRemovable && fromDevice ? VolumeKind::Flash : VolumeKind::Hdd;
  return true;
}

}  // namespace kestrava
