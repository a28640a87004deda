// The plug-ins the host has loaded: finding the libraries in the Plugins
// folder, RegisterPlugIn, the identity questions, AttachHost, the events,
// opening a plug-in's settings, and the tear-down ("plugin_stop",
// PrepareUnload, release, unload, in that order; the last loaded first).
//
// The host calls each plug-in as the Windows host's compiler does: a text
// method with the hidden result pointer first, then the object
// (PlugInCaller, result-first). OpenSettings gets "<language>NAME</language>"
// with the host's language name.
//
// A library that cannot be loaded, does not export RegisterPlugIn, gives no
// plug-in object, needs a newer host or repeats an identifier already loaded
// is skipped with its reason. Failures inside a plug-in's calls are caught.
//
// Owned by HostApp (or a test). Thread: the main thread only.
#pragma once

#include "plugin/PlugInCaller.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kestrava::host {

struct PluginIdentity {
  QString identifier;  // IdentifierText
  QString shortName;
  QString version;
  QString description;  // DescriptionFor(language)
  QString contact;
  QString homePage;
  QString legalNotice;
  QString requiredHostVersion;
};

struct LoadedPlugin {
  QString path;
  void* library = nullptr;
  PlugInCaller plugin;
  PluginIdentity identity;
};

struct SkippedLibrary {
  QString path;
  QString reason;
};

// Compares dotted version texts numerically ("5.0.2" < "5.10"); missing
// parts count as 0, non-digits end a part.
int CompareVersions(const QString& a, const QString& b);

class PluginSet {
 public:
  PluginSet() = default;
  ~PluginSet();
  PluginSet(const PluginSet&) = delete;
  PluginSet& operator=(const PluginSet&) = delete;

  // Loads every library in `folder` (files named *.so or *.so.N, in name
  // order) and attaches each plug-in to `host`. Returns how many loaded.
  int LoadFolder(const QString& folder, IDMInterface* host, const QString& language,
                 const QString& hostVersion);
  // Loads one library; false (with a reason in Skipped()) when skipped.
  bool LoadLibrary(const QString& path, IDMInterface* host, const QString& language,
                   const QString& hostVersion);

  // Raises one event on every plug-in, in load order.
  void RaiseEvent(const QString& type, const QString& data = {});
  // "plugin_start" to every plug-in.
  void Start() { RaiseEvent(QStringLiteral("plugin_start")); }
  // OpenSettings on plug-in `index`, with the language of the last load.
  bool OpenSettings(std::size_t index);
  // "plugin_stop", PrepareUnload, release and unload of every plug-in, the
  // last loaded first. Safe to call twice.
  void UnloadAll();

  const std::vector<LoadedPlugin>& Plugins() const { return plugins_; }
  const std::vector<SkippedLibrary>& Skipped() const { return skipped_; }

 private:
  std::vector<LoadedPlugin> plugins_;
  std::vector<SkippedLibrary> skipped_;
  QString language_;
};

}  // namespace kestrava::host
