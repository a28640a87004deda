// The owner's "diskspace" report: one line per mounted volume with its kind,
// free and total space in units of 1 024 000 bytes.
#include "bot/DiskReport.h"

#include <cmath>

#include "bot/ZERoriBot.h"
#include "platform/CodePage.h"
#include "platform/Volumes.h"

namespace kestrava {

namespace {

std::string_view KindLabel(VolumeKind kind) {
  switch (kind) {
    case VolumeKind::Flash: return " FlashDisk =";
    case VolumeKind::Hdd: return " HDD =";
    case VolumeKind::Net: return " NetDisk =";
    case VolumeKind::Ram: return " RAMDisk =";
  }
  return " HDD =";
}

// Bytes / 1 024 000 rounded to a whole number, digits grouped by three.
std::string Megabytes(std::uint64_t bytes, char separator) {
  const auto whole =
      static_cast<std::uint64_t>(std::llround(static_cast<long double>(bytes) / 1024000.0L));
  std::string digits = std::to_string(whole);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

}  // namespace

std::string FormatDiskReport(const std::vector<VolumeInfo>& volumes, char thousandsSeparator) {
  std::string report;
  for (const VolumeInfo& v : volumes) {
    // Mount points are UTF-8 file names; the report is Windows-1251.
    report += Utf16ToCodePage(Utf8ToUtf16(v.root), CodePage::Win1251);
    report += KindLabel(v.kind);
    report += Megabytes(v.freeBytes, thousandsSeparator);
    report += " Mb  of  ";
    report += Megabytes(v.totalBytes, thousandsSeparator);
    report += " Mb\r\n";
  }
  return report;
}

void TZERoriBot::DiskSpaceReport() {
  SendToOwner(FormatDiskReport(ProbeVolumes(), ThousandsSeparator()));
}

}  // namespace kestrava
