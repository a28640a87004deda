// The demo's preparations; see DemoSetup.h.
#include "host/demo/DemoSetup.h"

#include "host/aria2/Aria2Process.h"
#include "host/core/HostConfig.h"

#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kestrava::host {
namespace {

constexpr std::uint32_t kDemoBotUin = 700001;
constexpr std::uint32_t kDemoOwnerUin = 700002;
constexpr const char* kPluginFile = "libKestrava.so";

}  // namespace

QString DemoRoot() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/kestrava/demo");
}

QString FindPluginLibrary() {
  const QString fromEnv = qEnvironmentVariable("KESTRAVA_PLUGIN");
  if (!fromEnv.isEmpty()) return QFileInfo(fromEnv).isFile() ? fromEnv : QString();
#ifdef KESTRAVA_PLUGIN_BUILD_PATH
  if (QFileInfo(QStringLiteral(KESTRAVA_PLUGIN_BUILD_PATH)).isFile())
    return QStringLiteral(KESTRAVA_PLUGIN_BUILD_PATH);
#endif
  for (const QString& folder : PluginFolderCandidates()) {
    const QString path = folder + u'/' + QLatin1String(kPluginFile);
    if (QFileInfo(path).isFile()) return path;
  }
  return {};
}

bool InstallDemoPlugin(const QString& pluginsDir, QString* why) {
  const QString source = FindPluginLibrary();
  const QString target = pluginsDir + u'/' + QLatin1String(kPluginFile);
  if (!QDir().mkpath(pluginsDir)) {
    *why = QStringLiteral("cannot create ") + pluginsDir;
    return false;
  }
  if (source.isEmpty()) {
    if (QFileInfo(target).isFile()) return true;
    *why = QStringLiteral(
        "the Kestrava plug-in (libKestrava.so) was not found; build it first "
        "or name it with KESTRAVA_PLUGIN=/path/to/libKestrava.so");
    return false;
  }
  const QFileInfo from(source), to(target);
  if (to.isFile() && to.size() == from.size() && to.lastModified() >= from.lastModified())
    return true;
  // Replace by rename so a library in use is never written over.
  const QString temporary = target + QStringLiteral(".new");
  QFile::remove(temporary);
  if (!QFile::copy(source, temporary) || (QFile::exists(target) && !QFile::remove(target)) ||
      !QFile::rename(temporary, target)) {
    *why = QStringLiteral("cannot copy %1 to %2").arg(source, target);
    return false;
  }
  return true;
}

bool WriteSampleFiles(const QString& folder, QString* why) {
  if (!QDir().mkpath(folder)) {
    *why = QStringLiteral("cannot create ") + folder;
    return false;
  }
  struct Sample {
    const char* name;
    qint64 size;
  };
  const Sample samples[] = {
      {"sample-1mb.bin", 1 << 20}, {"sample-10mb.bin", 10 << 20}, {"sample-100kb.bin", 100 << 10}};
  for (const Sample& s : samples) {
    QFile f(folder + u'/' + QLatin1String(s.name));
    if (f.exists() && f.size() == s.size) continue;
    if (!f.open(QIODevice::WriteOnly)) {
      *why = f.fileName() + QStringLiteral(": ") + f.errorString();
      return false;
    }
    QByteArray block(64 * 1024, '\0');
    for (int i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + 7);
    for (qint64 left = s.size; left > 0; left -= block.size())
      f.write(block.constData(), std::min<qint64>(left, block.size()));
  }
  return true;
}

DemoAccounts PrepareDemoIni(const QString& pluginsDir, std::uint16_t loginPort, QString* why) {
  DemoAccounts accounts;
  SettingsStore store = SettingsStore::InFolder(QFile::encodeName(pluginsDir).toStdString());
  ProfileFile& ini = store.Profile();
  BotSettings current;
  store.ReadSettings(current);
  bool ok = true;
  if (current.UIN <= 0 || current.Pass.empty() || current.UINAnsv.empty() ||
      current.UINAnsv == "0") {
    // A new demo bot: the owner hears of every download and of each login.
    const std::string password = RandomSecret().left(8).toStdString();
    ok = ini.WriteInteger(ini::kSectionIcq, ini::kUIN, static_cast<int>(kDemoBotUin)) &&
         store.WriteSecret(ini::kSectionIcq, ini::kPass, SecretKind::IcqPassword, password) &&
         ini.WriteBool(ini::kSectionIcq, ini::kKeepAlive, false) &&
         store.WriteOwner(std::to_string(kDemoOwnerUin)) &&
         ini.WriteBool(ini::kSectionControl, ini::kOwnerChange, false) &&
         ini.WriteBool(ini::kSectionMessages, ini::kMessStatDown, true) &&
         ini.WriteBool(ini::kSectionMessages, ini::kBotOnline, true) &&
         ini.WriteBool(ini::kSectionMessages, ini::kMessChangeUIN, true) &&
         ini.WriteBool(ini::kSectionMessages, ini::kToLogFile, true) &&
         ini.WriteBool(ini::kSectionMessages, ini::kUsePacketMetod, false) &&
         ini.WriteBool(ini::kSectionProxy, ini::kUseProxy, false);
    current.UIN = static_cast<std::int32_t>(kDemoBotUin);
    current.Pass = password;
    current.UINAnsv = std::to_string(kDemoOwnerUin);
  }
  // The local server's port changes from run to run.
  ok = ok && ini.WriteString(ini::kSectionIcq, ini::kServer, "127.0.0.1") &&
       ini.WriteInteger(ini::kSectionIcq, ini::kPort, loginPort);
  if (!ok) {
    *why = QStringLiteral("cannot write ") + QString::fromStdString(store.Path());
    return accounts;
  }
  accounts.botUin = static_cast<std::uint32_t>(current.UIN);
  accounts.botPassword = current.Pass;
  // The owner's number as its leading digits (at most nine, so it fits).
  std::uint32_t owner = 0;
  for (std::size_t i = 0; i < current.UINAnsv.size() && i < 9; ++i) {
    const char c = current.UINAnsv[i];
    if (c < '0' || c > '9') break;
    owner = owner * 10 + static_cast<std::uint32_t>(c - '0');
  }
  accounts.ownerUin = owner;
  if (accounts.ownerUin == 0 || accounts.ownerUin == accounts.botUin)
    accounts.ownerUin = kDemoOwnerUin;
  accounts.ownerPassword = RandomSecret().left(8).toStdString();
  return accounts;
}

}  // namespace kestrava::host
