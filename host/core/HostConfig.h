// kestrava-host's configuration: defaults, one "key = value" file in the XDG
// configuration folder (~/.config/kestrava/kestrava-host.conf), and command-
// line options for the same keys, in that order of precedence (the command
// line wins). The RPC secret may come from the file, from a file named on the
// command line or from the environment (KESTRAVA_RPC_SECRET), never from the
// command line itself, where every user of the machine could read it.
//
// Thread: the main thread, at start-up.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kestrava::host {

struct HostConfig {
  QString configFile;   // the file that was read (or would be)
  QString pluginsDir;   // where plug-in libraries are loaded from
  QString stateDir;     // aria2's session, its conf file, the host's state file
  QString downloadDir;  // where downloads go
  QString aria2Path;    // "aria2c" (looked up on PATH) or a full path
  QString rpcHost;      // set: use a running aria2 at rpcHost:rpcPort
  std::uint16_t rpcPort = 0;
  QString rpcSecret;                             // for a running aria2; never logged
  QString limitMedium = QStringLiteral("500K");  // aria2 speed texts
  QString limitLow = QStringLiteral("100K");
  QString limitAdjustable = QStringLiteral("1M");
  QString shutdownCommand;  // empty: "ShutDown" is only logged
  QString language;         // host language name given to DescriptionFor
  bool headless = false;
  bool demo = false;
  bool verbose = false;

  bool ExternalAria2() const { return !rpcHost.isEmpty(); }
};

// The default folders (XDG data, config and download locations). The plug-in
// folder is the first of PluginFolderCandidates that exists, else the user's.
HostConfig DefaultConfig();

// Where plug-ins may live, in order: the user's XDG data folder
// (~/.local/share/kestrava/plugins, where `cmake --install --prefix ~/.local`
// puts the plug-in), the system's XDG data folders, the share folder and the
// plug-in folder of the installation (lib/<multiarch>/kestrava/plugins in
// the Debian package) beside this program, and the plug-in folder of this
// build tree.
QStringList PluginFolderCandidates();

// Reads one configuration file into `config`; unknown keys and bad values are
// reported in `problems` and leave the value as it was. A missing file is
// not a problem.
void ReadConfigFile(const QString& path, HostConfig& config, QStringList& problems);

// Applies one "key = value" pair; false when the key is unknown or the value
// is bad.
bool ApplyConfigValue(HostConfig& config, const QString& key, const QString& value,
                      QString* why = nullptr);

// aria2's speed text: digits with an optional K or M ("0" = no limit).
bool ValidSpeedLimit(const QString& text);

// The result of parsing the command line.
struct CommandLine {
  HostConfig config;
  bool showHelp = false;
  bool showVersion = false;
  QString helpText;
  QStringList problems;  // fatal: bad options or values
  QStringList warnings;  // not fatal: unknown keys in the file
};

// Parses argv (without the program name in front, as QCoreApplication's
// arguments() minus the first). The config file named by --config, or the
// default one, is read before the other options are applied.
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace kestrava::host
