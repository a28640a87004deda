// Internal to the platform layer on Windows: how PlugInDataFolder decides,
// with its two contacts with the system given, so that a test can decide
// for a folder that refuses writing (which a test under Wine, running as
// root, cannot make) and can start again as a new process would.
//
// Thread: any; the process's decision is kept under a lock.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kestrava::data_folder_detail {

struct Seams {
  // True when a file can be created and removed in `folder`.
  std::function<bool(const std::string& folder)> canWrite;
  // The user's own folder for the files (with a final separator), created;
  // empty when there is none.
  std::function<std::string()> userFolder;
};

struct Decision {
  std::string libraryFolder;
  std::string folder;  // where the INI and the log live
  // The files copied from the library's folder into `folder` by this
  // decision, in the order copied.
  std::vector<std::string> carriedOver;

  bool BesideLibrary() const { return folder == libraryFolder; }
};

// The names of the files that live in the chosen folder: the settings and
// the activity log.
inline constexpr const char* kIniFileName = "Kestrava.INI";
inline constexpr const char* kLogFileName = "Kestrava.log";

// The system's own probe: creates a uniquely named file in `folder` that is
// removed when its handle is closed. False for a missing folder too.
bool CanCreateFileIn(const std::string& folder);

// The user's roaming application-data folder's "Kestrava\", created when
// missing; empty when the system names no such folder or it cannot be made.
std::string UserDataFolder();

// The two above.
Seams SystemSeams();

// The decision for `libraryFolder`, made now: the library's folder when it
// can be written or the user has no folder of their own, else the user's
// folder, with the carry-over (see PlugInDataFolder in platform/Files.h).
Decision Decide(const std::string& libraryFolder, const Seams& seams);

// PlugInDataFolder with `seams`: the first decision of the process is kept,
// and every later call for the same library folder gets its folder.
std::string DecideOnce(const std::string& libraryFolder, const Seams& seams);

// Forgets the process's decision, as a new process starts without one.
void ForgetDecision();

}  // namespace kestrava::data_folder_detail
