// Internal to the platform layer: the probe with a deadline that both
// systems share, the parts of the Linux probe that read the system's
// block-device tree (exposed with a root folder for tests), and on Windows
// the drive probe with its per-drive query given.
//
// Thread: any.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Volumes.h"

namespace kestrava::volumes_detail {

// Completes `info` (which holds the root and what the caller already knows
// of the volume) with what the system says of the volume at `root`; false
// when it is not to be listed. May block on a volume that does not answer.
using VolumeQuery = std::function<bool(const std::string& root, VolumeInfo& info)>;

// Asks `query` about each of `volumes` at once, each on its own leavable
// helper thread (platform/OwnedThreads.h) holding copies of what it needs,
// and waits for the answers until `timeout` has passed. Returns, in the
// given order, the volumes answered in time and to be listed. A root whose
// earlier query has not come back is not asked again.
std::vector<VolumeInfo> ProbeEach(std::vector<VolumeInfo> volumes,
                                  std::chrono::milliseconds timeout, const VolumeQuery& query);

// Tests only: `hook` runs on each probe helper after its root has left the
// in-flight set and before its answer is published (so the caller is still
// waiting), with the root it asked. Empty to remove it.
using ProbeStepHook = std::function<void(const std::string& root)>;
void SetProbeStepHookForTest(ProbeStepHook hook);

// True when `device` (a "/dev/..." node, symbolic links followed) is on a
// removable disk: `<sysRoot>/block/<disk>/removable` holds 1, where a
// partition is first resolved to the disk that holds it through
// `<sysRoot>/class/block/<name>`.
bool IsRemovableBlockDevice(std::string_view device, const std::string& sysRoot = "/sys");

// Turns the locale's thousands separator (one byte of an 8-bit locale, or
// one UTF-8 character) into one Windows-1251 character; ' ' when it is
// empty or has no such character.
char SeparatorToAnsi(std::string_view separator);

// Asks the file system at `root` for its space; false when it cannot tell
// or `root` is no folder. May block (a dead network mount).
using SpaceQuery = std::function<bool(const std::string& root, std::uint64_t& freeBytes,
                                      std::uint64_t& totalBytes)>;
bool QuerySpace(const std::string& root, std::uint64_t& freeBytes, std::uint64_t& totalBytes);

// ProbeVolumes with the space query and the removable test given, probed
// through ProbeEach.
std::vector<VolumeInfo> ProbeTable(const std::vector<MountEntry>& table,
                                   std::chrono::milliseconds timeout, const SpaceQuery& query,
                                   const std::function<bool(std::string_view device)>& isRemovable);

#ifdef _WIN32
// One drive's kind and space (GetVolumeInformationA, GetDriveTypeA,
// GetDiskFreeSpaceExA); false when it is not listed. May block on a drive
// that does not answer.
using DriveQuery = VolumeQuery;
bool QueryDrive(const std::string& root, VolumeInfo& info);

// ProbeVolumes over the drive letters C: to Z: set in `present` (bit 0 is
// A:), each asked through `query` by ProbeEach.
std::vector<VolumeInfo> ProbeDrives(std::uint32_t present, std::chrono::milliseconds timeout,
                                    const DriveQuery& query);
#endif

}  // namespace kestrava::volumes_detail
