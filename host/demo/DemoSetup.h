// The demo's preparations: its folder, the plug-in library copied into the
// demo's plug-in folder, the sample files, and the plug-in's INI written for
// the demo's bot and owner accounts when there is none.
//
// Thread: the main thread, before the host starts.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

namespace kestrava::host {

struct DemoAccounts {
  std::uint32_t botUin = 0;
  std::string botPassword;
  std::uint32_t ownerUin = 0;
  std::string ownerPassword;
};

// $XDG_DATA_HOME/kestrava/demo.
QString DemoRoot();
// The plug-in library to load: $KESTRAVA_PLUGIN, the one this build made, or
// one installed in a plug-in folder; empty when there is none.
QString FindPluginLibrary();
// Copies the plug-in library into `pluginsDir` (again when it changed).
bool InstallDemoPlugin(const QString& pluginsDir, QString* why);
// Writes the sample files the owner can download, when missing.
bool WriteSampleFiles(const QString& folder, QString* why);
// Reads the accounts from "Kestrava.INI" in `pluginsDir`, writing the demo's
// (bot, owner, settings) when the file or its account is missing, and points
// the bot at the local server on `loginPort`. `why` is set on failure.
DemoAccounts PrepareDemoIni(const QString& pluginsDir, std::uint16_t loginPort, QString* why);

}  // namespace kestrava::host
