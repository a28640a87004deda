// The disk space report's text.
#include <gtest/gtest.h>

#include "bot/DiskReport.h"

namespace kestrava {
namespace {

// Sizes are divided by 1024000 and rounded to the nearest whole megabyte, grouped by the given
// separator, and each volume gives its mount point, kind name and two sizes on a line ended by CR
// LF; no volumes give an empty text.
TEST(DiskReport, OneCrLfEndedLinePerVolumeInMegabytesOf1024000Bytes) {
  std::vector<VolumeInfo> volumes = {
      {"/", VolumeKind::Hdd, 12345ull * 1024000, 78125ull * 1024000},
      {"/media/usb", VolumeKind::Flash, 511999, 1536000},  // 0.49.. and 1.5 round to 0 and 2
      {"/mnt/share", VolumeKind::Net, 0, 1024000ull * 1234567},
      {"/run/ram", VolumeKind::Ram, 1024000, 1024000},
  };
  EXPECT_EQ(FormatDiskReport(volumes, ' '),
            "/ HDD =12 345 Mb  of  78 125 Mb\r\n"
            "/media/usb FlashDisk =0 Mb  of  2 Mb\r\n"
            "/mnt/share NetDisk =0 Mb  of  1 234 567 Mb\r\n"
            "/run/ram RAMDisk =1 Mb  of  1 Mb\r\n");
  // The first 33 characters are exactly the first line with its CR LF, here grouped with commas.
  EXPECT_EQ(FormatDiskReport(volumes, ',').substr(0, 33), "/ HDD =12,345 Mb  of  78,125 Mb\r\n");
  EXPECT_EQ(FormatDiskReport({}, ' '), "");
}

TEST(DiskReport, MountPointsAreSentInTheBotsCodePage) {
  std::vector<VolumeInfo> volumes = {
      {"/mnt/\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA", VolumeKind::Hdd, 0, 0}};
  EXPECT_EQ(FormatDiskReport(volumes, ' '), "/mnt/\xC4\xE8\xF1\xEA HDD =0 Mb  of  0 Mb\r\n");
}

}  // namespace
}  // namespace kestrava
