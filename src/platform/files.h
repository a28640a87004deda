// Files and paths.
//
// Thread: any.
#pragma once

#include <string>
#include <string_view>

namespace kestrava {

// True when `path` names an existing file system object that is not a
// directory.
bool FileExistsNotDir(std::string_view path);

// The folder (with a trailing '/') of the shared library or executable that
// contains `addressInside`, found through the dynamic loader; empty when it
// cannot be told.
std::string ModuleFolderOf(const void* addressInside);

// Joins a folder and a file name with exactly one '/' between them.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace kestrava
