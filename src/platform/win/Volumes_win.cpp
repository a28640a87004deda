// Drives C: to Z: on Windows, probed without blocking the caller: each
// drive's volume query runs on a leavable helper thread (VolumesProbe.cpp),
// and a drive that does not answer within the time-out (a disconnected
// network drive) is left out.
#include <windows.h>

#include "platform/CodePage.h"
#include "platform/Volumes.h"
#include "platform/VolumesDetail.h"

namespace kestrava {

namespace {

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
  std::vector<VolumeInfo> drives;
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    if ((present & (1u << (letter - 'A'))) == 0) continue;
    VolumeInfo drive;
    drive.root = std::string{letter, ':', '\\'};
    drives.push_back(std::move(drive));
  }
  return ProbeEach(std::move(drives), timeout, query);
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
