// A fake download manager for the plug-in's tests: an IDMInterface that
// records every action and answers the two queries from a table of
// downloads in the host's reply format
//   <state>D</state><url>URL</url><size>N</size><downloadedsize>N</downloadedsize><time>N</time><timeleft>N</timeleft>
// (the 8th character is the state digit, the address starts at the 22nd),
// plus a loader that puts the built plug-in library into a folder of its own
// and calls its RegisterPlugIn as the host does.
//
// Texts are recorded and scripted as Windows-1251 bytes, as the plug-in
// holds them.
//
// The fake host calls and is called as the Windows host's compiler does
// (plugin/HostInterfaceObject.h): result-first unless a test sets the other
// order, and it counts calls that put the words the other way round.
//
// Owner: the test; the host object lives on the test's stack and Release
// never deletes it (the count is kept so tests can check it).
// Thread: the test's main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugin/DMPluginIntf.h"
#include "plugin/HostInterfaceObject.h"
#include "plugin/PlugInCaller.h"

namespace kestrava::testing {

struct FakeDownload {
  std::string id;
  int state = 3;  // host state digit
  std::string url;
  std::string size = "0";
  std::string downloaded = "0";
  std::string time = "0";
  std::string timeLeft = "0";
};

struct HostAction {
  std::string action;
  std::string parameter;
  friend bool operator==(const HostAction&, const HostAction&) = default;
};

class FakeHost final : public HostInterfaceObject {
 public:
  ULONG AddRef() override;
  ULONG Release() override;

  // The downloads "GetDownloadIDsList" and "GetDownloadInfoByID" answer from.
  std::vector<FakeDownload> downloads;
  // Exact replies that take precedence: (action, parameter) -> reply.
  std::map<std::pair<std::string, std::string>, std::string> scripted;
  // Every action in call order.
  std::vector<HostAction> actions;

  // References held by others (the plug-in); 0 when all were released.
  ULONG References() const { return refs_; }
  std::vector<HostAction> ActionsNamed(std::string_view action) const;
  // Actions other than the two queries (what the owner made the host do).
  std::vector<HostAction> Commands() const;

  // The host's reply to "GetDownloadInfoByID" for one download.
  static std::string InfoReply(const FakeDownload& d);
  // The host's reply to "GetDownloadIDsList" for a state parameter ("" = all).
  std::string IdsReply(std::string_view state) const;

 private:
  std::u16string PerformAction(BSTR action, BSTR parameter) override;

  ULONG refs_ = 0;
};

// The built plug-in library, copied into a folder of its own (where its INI
// and log file then live) and loaded as the host loads it (dlopen, or
// LoadLibraryW on Windows). It is unloaded for real (dlclose, FreeLibrary)
// by Unload or the destructor, as the host does: every plug-in object must
// have had its PrepareUnload and last Release by then.
class PlugInLibrary {
 public:
  PlugInLibrary() = default;
  ~PlugInLibrary();
  PlugInLibrary(const PlugInLibrary&) = delete;
  PlugInLibrary& operator=(const PlugInLibrary&) = delete;

  // Loads `libraryPath` from a copy in `folder`. Empty on success, else why.
  std::string Load(const std::string& libraryPath, const std::string& folder);
  // A new plug-in object through RegisterPlugIn (null when it fails),
  // called in `order`.
  PlugInCaller Register(TextCallOrder order = TextCallOrder::kResultFirst) const;
  const std::string& Folder() const { return folder_; }
  // Unloads the library (nothing when none is loaded).
  void Unload();

 private:
  void* handle_ = nullptr;
  RegisterPlugInFunc register_ = nullptr;
  std::string folder_;
};

// HandleHostEvent with UTF-8 texts; gives the answer as UTF-16.
std::u16string SendEvent(const PlugInCaller& plugIn, std::string_view eventType,
                         std::string_view eventData = {});

}  // namespace kestrava::testing
