// Helpers of the Windows data-folder tests: a temporary folder as the
// plug-in names folders (with its trailing separator), and a file's bytes.
//
// Thread: the test's.
#pragma once

#include <string>

#include "platform/Files.h"
#include "support/peers.h"

namespace kestrava::testing {

inline std::string Folder(const TempDir& dir) { return dir.Path() + "\\"; }

// The file's bytes, or "(none)" when it is missing.
inline std::string Bytes(const std::string& path) {
  std::string content;
  bool truncated = false;
  return ReadRegularFile(path, 1 << 20, false, content, truncated) == FileReadResult::Ok
             ? content
             : std::string("(none)");
}

}  // namespace kestrava::testing
