// kestrava-fault-bot: the bot's side of the fault suite
// (scripts/fault-suite.sh). Not installed. Two commands:
//
//   kestrava-fault-bot ini FOLDER KEY=VALUE...
//     Writes the bot's Kestrava.INI into FOLDER, the secrets scrambled as the
//     settings window stores them, with the activity log on. Keys: uin,
//     password, server, port, owner, keepalive (0/1), socks5 (ADDR:PORT),
//     proxy-user, proxy-password.
//
//   kestrava-fault-bot run PLUGINS STATE MINUTE_MS
//     Runs the host headless, as kestrava-host --headless does (aria2 started
//     as its child, every plug-in library of PLUGINS loaded, aria2's files in
//     STATE), with the host's minute ("dm_timer_60", which signs a client
//     that is not logged in on again) shortened to MINUTE_MS. SIGTERM or
//     SIGINT stops it in the host's order, which writes the plug-in's log.
//
// Exit 2 for bad arguments, 1 when the file cannot be written or the host
// cannot start.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "host/core/HostApp.h"
#include "host/core/QuitOnSignals.h"
#include "settings/SettingsStore.h"

namespace {

using kestrava::SecretKind;
using kestrava::SettingsStore;

int Usage() {
  std::fprintf(stderr,
               "usage: kestrava-fault-bot ini FOLDER KEY=VALUE...\n"
               "       kestrava-fault-bot run PLUGINS STATE MINUTE_MS\n");
  return 2;
}

int WriteIni(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::map<std::string, std::string> values;
  for (int i = 3; i < argc; ++i) {
    const std::string pair = argv[i];
    const std::size_t eq = pair.find('=');
    if (eq == std::string::npos) return Usage();
    values[pair.substr(0, eq)] = pair.substr(eq + 1);
  }
  const auto value = [&values](const char* key) {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  };
  SettingsStore ini = SettingsStore::InFolder(argv[2]);
  auto& profile = ini.Profile();
  bool ok = profile.WriteInteger("ICQ", "UIN", std::atoi(value("uin").c_str()));
  ok = ok && ini.WriteSecret("ICQ", "Pass", SecretKind::IcqPassword, value("password"));
  ok = ok && profile.WriteString("ICQ", "Server", value("server"));
  ok = ok && profile.WriteInteger("ICQ", "Port", std::atoi(value("port").c_str()));
  ok = ok && profile.WriteBool("ICQ", "KeepAlive", value("keepalive") == "1");
  ok = ok && profile.WriteString("Control", "UINAnsv", value("owner"));
  ok = ok && profile.WriteBool("Messages", "toLogFile", true);
  const std::string socks5 = value("socks5");
  const std::size_t colon = socks5.rfind(':');
  ok = ok && profile.WriteBool("Proxy", "UseProxy", colon != std::string::npos);
  if (colon != std::string::npos) {
    ok = ok && profile.WriteInteger("Proxy", "ProxyType", 3);  // the list's "SOCKS5"
    ok = ok && profile.WriteString("Proxy", "ProxyServer", socks5.substr(0, colon));
    ok = ok &&
         profile.WriteInteger("Proxy", "ProxyPort", std::atoi(socks5.substr(colon + 1).c_str()));
    const bool auth = !value("proxy-user").empty();
    ok = ok && profile.WriteBool("Proxy", "UseProxyAuth", auth);
    if (auth) {
      ok =
          ok && ini.WriteSecret("Proxy", "ProxyLogin", SecretKind::ProxyLogin, value("proxy-user"));
      ok = ok && ini.WriteSecret("Proxy", "ProxyPass", SecretKind::ProxyPassword,
                                 value("proxy-password"));
    }
  }
  if (!ok) {
    std::fprintf(stderr, "kestrava-fault-bot: cannot write %s\n", ini.Path().c_str());
    return 1;
  }
  return 0;
}

int RunHost(int argc, char** argv) {
  if (argc != 5) return Usage();
  const int minuteMs = std::atoi(argv[4]);
  if (minuteMs < 100) return Usage();
  QCoreApplication app(argc, argv);
  kestrava::host::QuitOnSignals quitOnSignals;
  if (!quitOnSignals.Install()) return 1;

  kestrava::host::HostConfig config;
  config.pluginsDir = QString::fromLocal8Bit(argv[2]);
  config.stateDir = QString::fromLocal8Bit(argv[3]);
  config.downloadDir = config.stateDir + QStringLiteral("/downloads");
  config.aria2Path = QStringLiteral("aria2c");
  config.language = QStringLiteral("english");
  config.headless = true;
  kestrava::host::HostTimings timings;
  timings.timer60Ms = minuteMs;
  kestrava::host::HostApp host(config, timings);
  QString error;
  if (!host.Start(&error)) {
    std::fprintf(stderr, "kestrava-fault-bot: %s\n", error.toLocal8Bit().constData());
    return 1;
  }
  const int code = QCoreApplication::exec();
  host.Stop();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "ini") return WriteIni(argc, argv);
  if (command == "run") return RunHost(argc, argv);
  return Usage();
}
