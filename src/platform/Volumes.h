// Mounted file systems, classified like Windows drive types, with their
// free and total space.
//
// Thread: any; ProbeVolumes never blocks longer than its time-out per volume.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

enum class VolumeKind { Hdd, Flash, Net, Ram };

struct MountEntry {
  std::string device;  // first field of the mount table
  std::string root;    // mount point, octal escapes decoded
  std::string fsType;  // file system type
};

struct VolumeInfo {
  std::string root;
  VolumeKind kind = VolumeKind::Hdd;
  std::uint64_t freeBytes = 0;  // space available to the caller
  std::uint64_t totalBytes = 0;
};

// Parses a mount table in the format of /proc/self/mounts.
std::vector<MountEntry> ParseMountTable(std::string_view text);

// Classifies one entry. Returns false for entries that are left out: CD/DVD
// file systems and pseudo file systems. `isRemovable` tells whether the
// entry's block device is removable (the caller looks that up).
bool ClassifyMount(const MountEntry& entry, bool isRemovable, VolumeKind& kind);

// The volumes to report, in mount-table order: classified, second mounts of
// one device left out, each probed with statvfs; a volume that does not
// answer within `timeout` is left out.
std::vector<VolumeInfo> ProbeVolumes(
    std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
// Same, over a given mount table (for tests).
std::vector<VolumeInfo> ProbeVolumes(const std::vector<MountEntry>& table,
                                     std::chrono::milliseconds timeout);

// The locale's thousands separator as one 8-bit character ("" -> ' ').
char ThousandsSeparator();

}  // namespace kestrava
