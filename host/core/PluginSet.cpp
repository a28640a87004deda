// Loading plug-in libraries and talking to the plug-ins; see PluginSet.h.
#include "host/core/PluginSet.h"

#include "host/core/HostInterface.h"
#include "host/core/HostLog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <dlfcn.h>

#include <exception>

namespace kestrava::host {
namespace {

// One text answer, asked with a null variable; the empty text when the
// call throws.
QString AskText(const PlugInCaller& plugin, TextMethod IHostedPlugInTable::*method) {
  try {
    return QString::fromStdU16String(plugin.Ask(method));
  } catch (...) {
  }
  return {};
}

bool IsLibraryName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("\\.so(\\.[0-9]+)*$"));
  return pattern.match(name).hasMatch();
}

// Runs one plug-in call, keeping any failure on this side.
template <typename Fn>
void Guarded(const QString& what, Fn&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    HostLog(what + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    HostLog(what + QStringLiteral(" failed"));
  }
}

}  // namespace

int CompareVersions(const QString& a, const QString& b) {
  const QStringList pa = a.trimmed().split(u'.');
  const QStringList pb = b.trimmed().split(u'.');
  const qsizetype n = std::max(pa.size(), pb.size());
  auto part = [](const QStringList& parts, qsizetype i) -> qulonglong {
    if (i >= parts.size()) return 0;
    qulonglong v = 0;
    for (QChar c : parts[i]) {
      if (!c.isDigit()) break;
      if (v > 1000000000ull) break;
      v = v * 10 + static_cast<qulonglong>(c.digitValue());
    }
    return v;
  };
  for (qsizetype i = 0; i < n; ++i) {
    const auto x = part(pa, i), y = part(pb, i);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

PluginSet::~PluginSet() { UnloadAll(); }

int PluginSet::LoadFolder(const QString& folder, IDMInterface* host, const QString& language,
                          const QString& hostVersion) {
  const QDir dir(folder);
  if (!dir.exists()) {
    HostLog(QStringLiteral("plug-in folder %1 does not exist").arg(folder));
    return 0;
  }
  int loaded = 0;
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
  for (const QFileInfo& entry : entries) {
    if (!IsLibraryName(entry.fileName())) continue;
    if (LoadLibrary(entry.absoluteFilePath(), host, language, hostVersion)) ++loaded;
  }
  return loaded;
}

bool PluginSet::LoadLibrary(const QString& path, IDMInterface* host, const QString& language,
                            const QString& hostVersion) {
  auto skip = [&](const QString& reason) {
    skipped_.push_back({path, reason});
    HostLog(QStringLiteral("skipped %1: %2").arg(path, reason));
    return false;
  };
  dlerror();
  // Unloading really unmaps the library, as a Windows host's FreeLibrary
  // does: the plug-in has stopped and joined its threads and finished its
  // queued work when PrepareUnload and the last Release return.
  void* library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    return skip(why ? QString::fromLocal8Bit(why) : QStringLiteral("cannot be loaded"));
  }
  auto registerPlugIn =
      reinterpret_cast<RegisterPlugInFunc>(::dlsym(library, kRegisterPlugInSymbol));
  if (!registerPlugIn) {
    ::dlclose(library);
    return skip(QStringLiteral("does not export RegisterPlugIn"));
  }
  IHostedPlugIn* object = nullptr;
  Guarded(QStringLiteral("RegisterPlugIn"), [&] { registerPlugIn(&object); });
  if (!object) {
    ::dlclose(library);
    return skip(QStringLiteral("RegisterPlugIn gave no plug-in"));
  }
  LoadedPlugin p;
  p.path = path;
  p.library = library;
  p.plugin = PlugInCaller(object);
  const PlugInCaller& plugin = p.plugin;
  PluginIdentity& id = p.identity;
  id.identifier = AskText(plugin, &IHostedPlugInTable::IdentifierText);
  id.shortName = AskText(plugin, &IHostedPlugInTable::ShortName);
  id.version = AskText(plugin, &IHostedPlugInTable::VersionText);
  const UniqueBstr lang(BstrFromQString(language));
  Guarded(QStringLiteral("DescriptionFor"), [&] {
    UniqueBstr description;
    plugin.DescriptionFor(lang.Get(), description.Out());
    id.description = QStringFromBstr(description.Get());
  });
  id.contact = AskText(plugin, &IHostedPlugInTable::MakerContact);
  id.homePage = AskText(plugin, &IHostedPlugInTable::MakerHomePage);
  id.legalNotice = AskText(plugin, &IHostedPlugInTable::LegalNotice);
  id.requiredHostVersion = AskText(plugin, &IHostedPlugInTable::RequiredHostVersion);

  auto drop = [&](const QString& reason) {
    Guarded(QStringLiteral("Release"), [&] { plugin.Release(); });
    ::dlclose(library);
    return skip(reason);
  };
  for (const LoadedPlugin& other : plugins_) {
    if (!id.identifier.isEmpty() && other.identity.identifier == id.identifier)
      return drop(
          QStringLiteral("plug-in %1 is already loaded from %2").arg(id.identifier, other.path));
  }
  if (!id.requiredHostVersion.isEmpty() && CompareVersions(id.requiredHostVersion, hostVersion) > 0)
    return drop(QStringLiteral("needs host version %1 (this host offers %2)")
                    .arg(id.requiredHostVersion, hostVersion));

  HostLog(
      QStringLiteral("loaded %1 %2 %3 from %4").arg(id.shortName, id.version, id.identifier, path));
  HostLog(QStringLiteral("  %1").arg(id.description));
  HostLog(QStringLiteral("  by %1, %2; %3").arg(id.contact, id.homePage, id.legalNotice));
  language_ = language;
  Guarded(QStringLiteral("AttachHost"), [&] { plugin.AttachHost(host); });
  plugins_.push_back(std::move(p));
  return true;
}

void PluginSet::RaiseEvent(const QString& type, const QString& data) {
  const UniqueBstr eventType(BstrFromQString(type));
  const UniqueBstr eventData(BstrFromQString(data));
  // Index loop: a plug-in's handler may not change the list, but stay safe.
  for (std::size_t i = 0; i < plugins_.size(); ++i) {
    const PlugInCaller plugin = plugins_[i].plugin;
    if (!plugin) continue;
    UniqueBstr result;
    Guarded(QStringLiteral("HandleHostEvent ") + type,
            [&] { plugin.HandleHostEvent(eventType.Get(), eventData.Get(), result.Out()); });
  }
}

bool PluginSet::OpenSettings(std::size_t index) {
  if (index >= plugins_.size() || !plugins_[index].plugin) return false;
  const UniqueBstr parameter(
      BstrFromQString(QStringLiteral("<language>") + language_ + QStringLiteral("</language>")));
  const PlugInCaller plugin = plugins_[index].plugin;
  Guarded(QStringLiteral("OpenSettings"), [&] { plugin.OpenSettings(parameter.Get()); });
  return true;
}

void PluginSet::UnloadAll() {
  if (plugins_.empty()) return;
  const UniqueBstr stop(BstrFromQString(QStringLiteral("plugin_stop")));
  while (!plugins_.empty()) {
    LoadedPlugin p = plugins_.back();
    plugins_.pop_back();
    UniqueBstr result;
    Guarded(QStringLiteral("plugin_stop"),
            [&] { p.plugin.HandleHostEvent(stop.Get(), nullptr, result.Out()); });
    Guarded(QStringLiteral("PrepareUnload"), [&] { p.plugin.PrepareUnload(); });
    Guarded(QStringLiteral("Release"), [&] { p.plugin.Release(); });
    ::dlclose(p.library);
    HostLog(QStringLiteral("unloaded %1").arg(p.path));
  }
}

}  // namespace kestrava::host
