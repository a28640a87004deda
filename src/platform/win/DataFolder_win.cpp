// Where a Windows plug-in keeps its INI and log files: beside its DLL when
// that folder can be written, else in the user's roaming application data,
// decided once per process (platform/Files.h, PlugInDataFolder).
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <atomic>
#include <cwchar>
#include <mutex>
#include <optional>
#include <string>

#include "platform/DataFolderDetail.h"
#include "platform/Files.h"
#include "platform/win/WidePath.h"

namespace kestrava {

namespace data_folder_detail {

namespace {

// Files larger than this are not ours to copy (the profile reader refuses
// them as well).
constexpr std::size_t kMaxCarryBytes = 16u << 20;

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Copies `from` to `to` unless `to` exists. The copy is a new file of this
// user (plain attributes: a read-only original must not make a read-only
// copy that no save could replace), staged beside `to` and moved into place
// without replacing anything, so `to` is whole or absent.
bool CopyUnlessPresent(const std::string& from, const std::string& to) {
  std::string content;
  bool truncated = false;
  if (ReadRegularFile(from, kMaxCarryBytes, false, content, truncated) != FileReadResult::Ok ||
      truncated || FileExistsNotDir(to))
    return false;
  const std::string staged = to + ".carried";
  std::wstring wideStaged, wideTo;
  if (!win_path::ToWide(staged, wideStaged) || !win_path::ToWide(to, wideTo)) return false;
  if (!ReplaceFileContent(staged, content).empty()) return false;
  if (!::MoveFileExW(wideStaged.c_str(), wideTo.c_str(), MOVEFILE_WRITE_THROUGH)) {
    ::DeleteFileW(wideStaged.c_str());
    return false;
  }
  return true;
}

// The files beside the library, copied to the user's folder when it holds
// no INI yet and the library's folder holds one; a log the user's folder
// already has stays.
void CarryOver(Decision& decision) {
  if (decision.libraryFolder.empty() || FileExistsNotDir(JoinPath(decision.folder, kIniFileName)) ||
      !FileExistsNotDir(JoinPath(decision.libraryFolder, kIniFileName)))
    return;
  for (const char* name : {kIniFileName, kLogFileName}) {
    if (CopyUnlessPresent(JoinPath(decision.libraryFolder, name), JoinPath(decision.folder, name)))
      decision.carriedOver.emplace_back(name);
  }
}

std::mutex gMutex;
std::optional<Decision> gDecision;  // the process's, under gMutex
bool gMoveTaken = false;

}  // namespace

bool CanCreateFileIn(const std::string& folder) {
  std::wstring wideFolder;
  if (!win_path::ToWide(folder, wideFolder) || !IsFolder(wideFolder)) return false;
  static std::atomic<unsigned> probes{0};
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string name = ".Kestrava-probe-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(::GetTickCount64()) + "-" + std::to_string(++probes);
    std::wstring probe;
    if (!win_path::ToWide(JoinPath(folder, name), probe)) return false;
    // Removed by the system when the handle closes, even if this process
    // ends first. Creating it asks for the right to delete it as well: a
    // folder where files can be made but not replaced is no use for saves.
    const HANDLE file = ::CreateFileW(
        probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      ::CloseHandle(file);
      return true;
    }
    const DWORD err = ::GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

std::string UserDataFolder() {
  PWSTR path = nullptr;
  std::string base;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &path)) &&
      path != nullptr)
    base = win_path::FromWide(path, std::wcslen(path));
  ::CoTaskMemFree(path);
  if (base.empty()) return {};
  const std::string folder = JoinPath(base, "Kestrava\\");
  std::wstring wide;
  if (!win_path::ToWide(folder, wide)) return {};
  if (!::CreateDirectoryW(wide.c_str(), nullptr) && !IsFolder(wide)) return {};
  return folder;
}

Seams SystemSeams() { return {&CanCreateFileIn, &UserDataFolder}; }

Decision Decide(const std::string& libraryFolder, const Seams& seams) {
  Decision decision{libraryFolder, libraryFolder, {}};
  if (seams.canWrite && seams.canWrite(libraryFolder)) return decision;
  // Without a folder of the user's, the library's stays: its saves then
  // fail and say why, as before.
  std::string user = seams.userFolder ? seams.userFolder() : std::string();
  if (user.empty()) return decision;
  decision.folder = std::move(user);
  CarryOver(decision);
  return decision;
}

std::string DecideOnce(const std::string& libraryFolder, const Seams& seams) {
  std::lock_guard lock(gMutex);
  if (gDecision && gDecision->libraryFolder == libraryFolder) return gDecision->folder;
  Decision decision = Decide(libraryFolder, seams);
  if (gDecision) return decision.folder;
  gDecision = std::move(decision);
  gMoveTaken = false;
  return gDecision->folder;
}

void ForgetDecision() {
  std::lock_guard lock(gMutex);
  gDecision.reset();
  gMoveTaken = false;
}

}  // namespace data_folder_detail

std::string PlugInDataFolder(const std::string& libraryFolder) {
  return data_folder_detail::DecideOnce(libraryFolder, data_folder_detail::SystemSeams());
}

std::optional<DataFolderMove> TakeDataFolderMove(std::string_view dataFolder) {
  using namespace data_folder_detail;
  std::lock_guard lock(gMutex);
  if (!gDecision || gMoveTaken || gDecision->BesideLibrary() || gDecision->folder != dataFolder)
    return std::nullopt;
  gMoveTaken = true;
  return DataFolderMove{gDecision->libraryFolder, gDecision->folder, gDecision->carriedOver};
}

}  // namespace kestrava
