// The host's name and version, and the plug-in interface version it offers
// (plug-ins name the lowest host version they need).
//
// Thread: any.
#pragma once

#include "KestravaVersion.h"

namespace kestrava::host {

inline constexpr const char* kHostName = "kestrava-host";
// The project's version (CMakeLists.txt), the plug-in's own.
inline constexpr const char* kHostVersion = KESTRAVA_VERSION_TEXT;
// The download-manager interface level this host implements.
inline constexpr const char* kInterfaceVersion = "5.7.2";

}  // namespace kestrava::host
