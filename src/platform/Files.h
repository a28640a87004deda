// Files and paths.
//
// Thread: any.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

// True when `path` names an existing file system object that is not a
// directory.
bool FileExistsNotDir(std::string_view path);

// The folder (with a trailing '/') of the shared library or executable that
// contains `addressInside`, found through the dynamic loader; empty when it
// cannot be told.
std::string ModuleFolderOf(const void* addressInside);

// The folder of the plug-in's settings and log files, given the folder of
// the plug-in library (ModuleFolderOf).
//
// On Linux that folder itself, unless the library is installed in the
// system: in a folder under /usr/ (read-only by design, and shared by every
// user) or in one that exists but that this user cannot write to. Then the
// user's own XDG data folder is used: $XDG_DATA_HOME/kestrava/
// (~/.local/share/kestrava/ when that is unset or not absolute), created
// when missing. A missing library folder stays as it is: writing into it
// then fails as it always has.
//
// On Windows that folder itself when a file can really be created and
// removed in it (a probe with a uniquely named file: the one test that
// answers truly under access lists and file virtualization), otherwise the
// user's roaming application-data folder's "Kestrava\", created when
// missing. When that folder is chosen and holds no Kestrava.INI while the
// library's folder does, that INI and the log beside it are copied there
// (an administrator may have prepared them; the originals stay), so they
// are carried over once: from then on the user's INI is the one read. The
// first decision of the process holds for every later call with the same
// library folder, so every reader and writer of the two files uses one
// folder, never a mix.
std::string PlugInDataFolder(const std::string& libraryFolder);

// What PlugInDataFolder decided when it did not keep the files beside the
// library.
struct DataFolderMove {
  std::string libraryFolder;  // the library's folder, which cannot be written
  std::string dataFolder;     // the user's folder that holds the files instead
  // The files copied from the library's folder by this decision.
  std::vector<std::string> carriedOver;
};

// The move of this process's decision when `dataFolder` is the folder
// PlugInDataFolder chose in place of its library's folder: given once (the
// log says it once), nothing afterwards. Nothing on Linux, where the place
// follows from where the library is installed.
std::optional<DataFolderMove> TakeDataFolderMove(std::string_view dataFolder);

// Joins a folder and a file name with exactly one separator between them
// ('/'; on Windows a folder that ends in '\\' keeps that separator).
std::string JoinPath(std::string_view folder, std::string_view name);

// Paths are 8-bit texts: the file system's bytes on Linux, UTF-8 on Windows,
// where every file is opened by its wide (UTF-16) name.

enum class FileReadResult { Ok, Missing, Failed };

// Reads a regular file (anything else, such as a folder or a pipe, is
// Failed, and reading never blocks on one) into `content`: its first
// `limit` bytes, or its last `limit` bytes when `fromTail`. `truncated`
// tells whether the file was longer than `limit`.
FileReadResult ReadRegularFile(std::string_view path, std::size_t limit, bool fromTail,
                               std::string& content, bool& truncated);

enum class NewFileMode {
  KeepExisting,  // an existing file keeps its mode; a new one is its owner's only
  OwnerOnly,     // readable and writable by its owner only, always
};

// Replaces the file at `path` with `content` through a temporary file in the
// same folder that is flushed to disk before it takes the old file's place,
// so readers see the old or the new file, never a part. A symbolic link
// stays and its target is replaced. On Windows the replace is MoveFileExW
// with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH and the modes do
// not apply. Returns the empty text on success, otherwise why it failed
// (nothing is changed then).
std::string ReplaceFileContent(std::string_view path, std::string_view content,
                               NewFileMode mode = NewFileMode::KeepExisting);

}  // namespace kestrava
