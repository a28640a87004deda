// Whole-process figures of kestrava-host with the Kestrava bot online against
// the scripted OSCAR server and aria2 idle:
//   - CPU time of the host process over an idle period (percent of one core),
//   - resident memory of the host, headless and with its window,
//   - the time from an owner's message arriving at the server to the bot's
//     first reply arriving at the server (median and 90th percentile).
//
//   build-rel/bench/host/host_process_bench [--idle-seconds 60] [--samples 50]
#include "host/demo/DemoSetup.h"

#include "icq/client/ICQClient.h"
#include "sim/OscarServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/host/ProcessProbe.h"

namespace {

using kestrava::bench::CpuSeconds;
using kestrava::bench::Pump;

using namespace kestrava;
using namespace kestrava::host;
using Clock = std::chrono::steady_clock;

// Reads the VmRSS line of /proc/<pid>/status, which the kernel gives in KiB, and converts it to
// MiB; "VmRSS:   51200 kB" gives 50.0. It returns -1 when the file cannot be opened or has no such
// line.
double RssMiB(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int idleSeconds = 60, samples = 50;
  // The bound i + 1 < argc means a flag is read only when a value follows it, and ++i steps past
  // that value. A flag left last with no value is ignored.
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--idle-seconds") idleSeconds = std::atoi(argv[++i]);
    else if (QByteArray(argv[i]) == "--samples") samples = std::atoi(argv[++i]);
  }
  QTemporaryDir dir;
  const QString plugins = dir.path() + QStringLiteral("/plugins");
  QString why;
  if (!InstallDemoPlugin(plugins, &why)) {
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return 1;
  }
  testing::OscarServer icq;
  if (!icq.Start()) return 1;
  const DemoAccounts accounts = PrepareDemoIni(plugins, icq.LoginPort(), &why);
  testing::OscarServerOptions options;
  options.autoMode = true;
  icq.SetOptions(options);
  icq.AddAccount(accounts.botUin, accounts.botPassword);
  icq.AddAccount(accounts.ownerUin, accounts.ownerPassword);

  // Arrival times at the server: the owner's message, the bot's first reply.
  std::atomic<std::int64_t> asked{0}, answered{0};
  // Only SNAC 4/6 frames count. Every such frame from the owner's connection moves `asked`
  // forward. Only the first frame from the bot's connection after that sets `answered`, so later
  // replies to the same question do not stretch the figure. The stamps are raw steady_clock ticks.
  icq.OnFrame = [&](testing::OscarServer& server, const testing::OscarFrame& f) {
    if (!f.IsSnac(4, 6)) return;
    const std::int64_t now = Clock::now().time_since_epoch().count();
    if (f.conn == server.ConnectionOf(accounts.ownerUin)) asked = now;
    else if (f.conn == server.ConnectionOf(accounts.botUin) && asked != 0 && answered == 0)
      answered = now;
  };

  TICQClient owner;
  std::vector<std::string> replies;
  owner.SetUIN(accounts.ownerUin);
  owner.SetPassword(accounts.ownerPassword);
  owner.SetICQServer("127.0.0.1");
  owner.SetICQPort(icq.LoginPort());
  owner.SetDisableDirectConnections(true);
  // Collects every message the owner receives. `startHost` clears it and treats the first arrival
  // as the bot's greeting.
  owner.OnMessageRecv = [&](TICQClient*, const std::string& text, const std::string&) {
    replies.push_back(text);
  };
  owner.SignOn(0, false);
  if (!Pump([&] { return owner.SignedOn(); }, 10000)) return 1;

  // Points the XDG data and config folders into the temporary directory. A windowed start drops
  // --headless and sets the offscreen platform, so no display is needed. If no greeting arrives
  // within 30 s, the whole program exits with status 1.
  auto startHost = [&](bool window) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    if (window) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args = {QStringLiteral("--plugins"), plugins, QStringLiteral("--download-dir"),
                        dir.path() + QStringLiteral("/dl")};
    if (!window) args << QStringLiteral("--headless");
    replies.clear();
    p->start(QStringLiteral(KESTRAVA_HOST_PATH), args);
    // Online once the greeting has arrived.
    if (!Pump([&] { return !replies.empty(); }, 30000)) {
      std::fprintf(stderr, "the bot did not come online\n");
      std::exit(1);
    }
    return p;
  };
  auto stopHost = [](std::unique_ptr<QProcess>& p) {
    p->terminate();
    p->waitForFinished(20000);
  };

  auto host = startHost(false);
  const qint64 pid = host->processId();
  Pump([] { return false; }, 3000);  // let start-up settle

  // Reply latency: "help" goes out at once, without the reply pacing.
  std::vector<double> ms;
  // Each sample resets both stamps before sending and waits for the server stamp and for the
  // owner's copy of the reply. Samples that time out leave `answered` at zero and are dropped, so
  // `ms` can hold fewer than `samples` entries.
  for (int i = 0; i < samples; ++i) {
    asked = 0;
    answered = 0;
    const std::size_t before = replies.size();
    owner.SendText(accounts.botUin, "help");
    Pump([&] { return answered != 0 && replies.size() > before; }, 10000);
    // Dividing by 1e6 treats the steady_clock ticks as nanoseconds.
    if (answered != 0) ms.push_back(static_cast<double>(answered - asked) / 1e6);
  }
  std::sort(ms.begin(), ms.end());

  // CPU is taken over a quiet period after the latency runs. RSS is read at the end of that
  // period, before the headless host stops.
  const double cpu0 = CpuSeconds(pid);
  Pump([] { return false; }, idleSeconds * 1000);
  const double cpu1 = CpuSeconds(pid);
  const double rssHeadless = RssMiB(pid);
  stopHost(host);

  // The windowed host reuses the same data and config folders and is given 3 s to settle before
  // its RSS is read.
  auto windowed = startHost(true);
  Pump([] { return false; }, 3000);
  const double rssWindow = RssMiB(windowed->processId());
  stopHost(windowed);

  // The median is ms[size/2] and p90 is ms[size*9/10]. With 50 samples these are indices 25 and
  // 45. Both print -1 when no sample arrived.
  std::printf("reply latency at the server: median %.2f ms, p90 %.2f ms (%zu samples)\n",
              ms.empty() ? -1.0 : ms[ms.size() / 2], ms.empty() ? -1.0 : ms[ms.size() * 9 / 10],
              ms.size());
  // Percent of one core is CPU seconds over idle seconds; 0.06 s over 60 s prints 0.100%.
  std::printf("host CPU while idle: %.3f%% of one core over %d s (%.3f s)\n",
              (cpu1 - cpu0) / idleSeconds * 100.0, idleSeconds, cpu1 - cpu0);
  std::printf("host resident memory: headless %.1f MiB, with the window %.1f MiB\n", rssHeadless,
              rssWindow);
  owner.OnMessageRecv = nullptr;
  owner.SignOff();
  return 0;
}
