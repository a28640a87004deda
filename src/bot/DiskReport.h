// The text of the disk space report, apart from probing the volumes.
//
// Thread: any; pure function.
#pragma once

#include <string>
#include <vector>

#include "platform/Volumes.h"

namespace kestrava {

// One line per volume: root + kind label + free + " Mb  of  " + total +
// " Mb" + CR LF, sizes in units of 1 024 000 bytes, rounded, digits grouped
// by three with `thousandsSeparator`. No volumes give the empty text.
std::string FormatDiskReport(const std::vector<VolumeInfo>& volumes, char thousandsSeparator);

}  // namespace kestrava
