// What the plug-in costs at rest on Windows, measured under Wine next to
// kestrava-host on Linux in the same run. Both have the bot online against
// the scripted OSCAR server here and nothing downloading.
//   - Linux: host_idle_bench (kestrava-host with the plug-in and aria2) runs
//     first, as a child, and its figures are printed as they are.
//   - Wine: kestrava-testhost.exe of the 64-bit Windows build with its
//     Kestrava.dll under wine64, with the host's real timer periods, in a
//     Wine prefix of its own (so no test's wineserver is counted). Over the
//     idle period it reports, per minute, the CPU time (/proc utime+stime) of
//     the test host, of wineserver and of Wine's other processes of that
//     prefix (services, devices), and the test host's wake-ups (voluntary
//     context switches of all its threads).
//   - Wine alone: the same figures with cmd.exe idle in the same prefix, to
//     tell Wine's own background cost from the plug-in's.
//
//   build/bench/host/wine_idle_bench [--idle-seconds 60] [--settle-seconds 10]
//       [--windows-build DIR] [--wine-only]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/host/ProcessProbe.h"
#include "icq/client/ICQClient.h"
#include "settings/SettingsStore.h"
#include "sim/OscarServer.h"

namespace {

using kestrava::bench::CpuSeconds;
using kestrava::bench::Pump;
using namespace kestrava;

constexpr std::uint32_t kBot = 100001;
constexpr std::uint32_t kOwner = 200002;

QString WinePath(const QString& linuxPath) {
  return QStringLiteral("Z:") + QString(linuxPath).replace('/', '\\');
}

// The processes whose environment names `prefix` as their WINEPREFIX: the
// program, wineserver and the services Wine started for it.
std::vector<qint64> WineProcesses(const QByteArray& prefix) {
  std::vector<qint64> pids;
  const QByteArray wanted = "WINEPREFIX=" + prefix;
  for (const QString& entry :
       QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const qint64 pid = entry.toLongLong(&number);
    if (!number) continue;
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly)) continue;
    if (environ.readAll().split('\0').contains(wanted)) pids.push_back(pid);
  }
  return pids;
}

QString ProcessName(qint64 pid) {
  QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
  if (!comm.open(QIODevice::ReadOnly)) return {};
  return QString::fromLocal8Bit(comm.readAll().trimmed());
}

long long AllThreadsWakeups(qint64 pid) {
  long long sum = 0;
  for (const QString& tid : QDir(QStringLiteral("/proc/%1/task").arg(pid))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile f(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(tid));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : f.readAll().split('\n'))
      if (line.startsWith("voluntary_ctxt_switches:")) sum += line.mid(24).trimmed().toLongLong();
  }
  return sum;
}

// CPU seconds of every process of the prefix, by pid.
std::map<qint64, double> CpuByProcess(const QByteArray& prefix) {
  std::map<qint64, double> cpu;
  for (qint64 pid : WineProcesses(prefix)) cpu[pid] = CpuSeconds(pid);
  return cpu;
}

// Over `idleSeconds`, per minute: the wake-ups and CPU time of `pid`, of
// wineserver and of every other process of the prefix.
void MeasureIdle(const QByteArray& prefix, qint64 pid, int idleSeconds) {
  const std::map<qint64, double> cpu0 = CpuByProcess(prefix);
  const long long wake0 = AllThreadsWakeups(pid);
  Pump([] { return false; }, idleSeconds * 1000);
  const std::map<qint64, double> cpu1 = CpuByProcess(prefix);
  const long long wake1 = AllThreadsWakeups(pid);

  const double perMinute = 60.0 / idleSeconds;
  double program = 0, server = 0, others = 0;
  std::map<QString, double> otherByName;
  for (const auto& [p, end] : cpu1) {
    const auto start = cpu0.find(p);
    const double used = end - (start == cpu0.end() ? 0.0 : start->second);
    const QString name = ProcessName(p);
    if (p == pid) {
      program += used;
    } else if (name.startsWith(QStringLiteral("wineserver"))) {
      server += used;
    } else {
      others += used;
      otherByName[name] += used;
    }
  }
  QStringList otherParts;
  for (const auto& [name, used] : otherByName)
    otherParts << QStringLiteral("%1 %2").arg(name).arg(used * 1000.0 * perMinute, 0, 'f', 0);
  std::printf("idle %d s; per minute:\n", idleSeconds);
  std::printf("  program wake-ups, all threads:   %.1f\n",
              static_cast<double>(wake1 - wake0) * perMinute);
  std::printf("  program CPU:                     %.0f ms\n", program * 1000.0 * perMinute);
  std::printf("  wineserver CPU:                  %.0f ms\n", server * 1000.0 * perMinute);
  std::printf("  other Wine processes CPU:        %.0f ms (%s)\n", others * 1000.0 * perMinute,
              qPrintable(otherParts.join(QStringLiteral(", "))));
  std::printf("  total:                           %.0f ms\n",
              (program + server + others) * 1000.0 * perMinute);
  std::fflush(stdout);
}

int RunLinuxSide(int idleSeconds, int settleSeconds) {
  QProcess linuxBench;
  linuxBench.setProcessChannelMode(QProcess::ForwardedChannels);
  std::printf("== kestrava-host on Linux (host_idle_bench)\n");
  std::fflush(stdout);
  linuxBench.start(QStringLiteral(KESTRAVA_HOST_IDLE_BENCH),
                   {QStringLiteral("--idle-seconds"), QString::number(idleSeconds),
                    QStringLiteral("--settle-seconds"), QString::number(settleSeconds)});
  if (!linuxBench.waitForFinished((idleSeconds + settleSeconds + 120) * 1000)) return 1;
  return linuxBench.exitCode();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int idleSeconds = 60, settleSeconds = 10;
  QString build = QStringLiteral(KESTRAVA_WINDOWS_BUILD);
  bool linuxSide = true;
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]) == "--wine-only") linuxSide = false;
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--idle-seconds") idleSeconds = std::atoi(argv[++i]);
    else if (QByteArray(argv[i]) == "--settle-seconds") settleSeconds = std::atoi(argv[++i]);
    else if (QByteArray(argv[i]) == "--windows-build") build = QString::fromLocal8Bit(argv[++i]);
  }
  const QString exe = build + QStringLiteral("/tests/windows/kestrava-testhost.exe");
  const QString dll = build + QStringLiteral("/src/plugin/Kestrava.dll");
  const QString wine = QStringLiteral("/usr/lib/wine/wine64");
  if (!QFile::exists(exe) || !QFile::exists(dll) || !QFile::exists(wine)) {
    std::fprintf(stderr,
                 "needs wine64 and the Windows build at %s (scripts/build-windows.sh --test)\n",
                 qPrintable(build));
    return 1;
  }
  if (linuxSide && RunLinuxSide(idleSeconds, settleSeconds) != 0) {
    std::fprintf(stderr, "host_idle_bench failed\n");
    return 1;
  }

  // A prefix of this benchmark's own, created on its first run.
  const QByteArray prefix = QFile::encodeName(QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/wine-bench-prefix"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("WINEPREFIX"), QFile::decodeName(prefix));
  env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
  env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
  {
    QProcess boot;
    boot.setProcessEnvironment(env);
    boot.start(wine, {QStringLiteral("wineboot"), QStringLiteral("--init")});
    boot.waitForFinished(300000);
  }

  testing::OscarServer icq;
  testing::OscarServerOptions options;
  options.autoMode = true;
  icq.SetOptions(options);
  if (!icq.Start()) return 1;
  icq.AddAccount(kBot, "bot-pw");
  icq.AddAccount(kOwner, "owner-pw");

  QTemporaryDir folder;
  QFile::copy(dll, folder.filePath(QStringLiteral("Kestrava.dll")));
  SettingsStore ini = SettingsStore::InFolder(QFile::encodeName(folder.path()).toStdString());
  ini.Profile().WriteInteger("ICQ", "UIN", static_cast<int>(kBot));
  ini.WriteSecret("ICQ", "Pass", SecretKind::IcqPassword, "bot-pw");
  ini.Profile().WriteString("ICQ", "Server", "127.0.0.1");
  ini.Profile().WriteInteger("ICQ", "Port", icq.LoginPort());
  ini.Profile().WriteString("Control", "UINAnsv", std::to_string(kOwner));
  ini.Profile().WriteBool("Messages", "BotOnline", true);

  TICQClient owner;
  int greetings = 0;
  owner.SetUIN(kOwner);
  owner.SetPassword("owner-pw");
  owner.SetICQServer("127.0.0.1");
  owner.SetICQPort(icq.LoginPort());
  owner.SetDisableDirectConnections(true);
  owner.OnMessageRecv = [&](TICQClient*, const std::string&, const std::string&) { ++greetings; };
  owner.SignOn(0, false);
  if (!Pump([&] { return owner.SignedOn(); }, 10000)) return 1;

  QProcess host;
  host.setProcessEnvironment(env);
  host.setStandardOutputFile(folder.filePath(QStringLiteral("testhost.log")));
  host.start(wine, {exe, WinePath(folder.filePath(QStringLiteral("Kestrava.dll"))),
                    WinePath(folder.path()), QStringLiteral("1"), QStringLiteral("1")});
  if (!Pump([&] { return greetings > 0; }, 120000)) {
    std::fprintf(stderr, "the bot did not come online under Wine\n");
    return 1;
  }
  Pump([] { return false; }, settleSeconds * 1000);

  std::printf(
      "== kestrava-testhost.exe + Kestrava.dll (x64) under wine64, bot online, nothing downloading\n");
  MeasureIdle(prefix, host.processId(), idleSeconds);
  QFile(folder.filePath(QStringLiteral("stop-1"))).open(QIODevice::WriteOnly);
  host.waitForFinished(60000);
  owner.OnMessageRecv = nullptr;
  owner.SignOff();
  icq.Stop();
  host.waitForFinished(60000);
  Pump([] { return false; }, 10000);  // the prefix's services end with wineserver

  // The same prefix with an idle Windows program that loads nothing of ours
  // (cmd.exe waiting in "pause" on a pipe): what Wine costs by itself.
  QProcess idle;
  idle.setProcessEnvironment(env);
  idle.start(wine, {QStringLiteral("cmd.exe"), QStringLiteral("/c"), QStringLiteral("pause")});
  Pump([] { return false; }, settleSeconds * 1000);
  std::printf("== cmd.exe waiting in pause under wine64 (Wine alone, same prefix)\n");
  MeasureIdle(prefix, idle.processId(), idleSeconds);
  idle.closeWriteChannel();
  if (!idle.waitForFinished(20000)) idle.kill();
  return 0;
}
