// What kestrava-host costs while it rests: the Kestrava bot online against
// the scripted OSCAR server, nothing downloading, aria2 started by this
// program and reached by the host through a counting relay, so every
// JSON-RPC request the host sends is seen from outside. Over the idle
// period it reports, per minute:
//   - RPC requests to aria2 (HTTP POSTs through the relay; a batch is one),
//   - wake-ups of the host's main thread (voluntary context switches of the
//     thread whose id is the process id, /proc/<pid>/task/<pid>/status), and
//     of all its threads together,
//   - CPU time (/proc utime+stime) of kestrava-host and of aria2.
//
//   build-rel/bench/host/host_idle_bench [--idle-seconds 60] [--settle-seconds 10] [--host PATH]
//
// --host runs another kestrava-host binary (an older build, for a before and
// after comparison) against the same plug-in and aria2. --without-plugin
// leaves the plug-in folder empty (no bot): what the host costs on its own.
#include "host/aria2/Aria2Process.h"
#include "host/demo/DemoSetup.h"

#include "icq/client/ICQClient.h"
#include "sim/OscarServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bench/host/ProcessProbe.h"

namespace {

using kestrava::bench::CpuSeconds;
using kestrava::bench::Pump;

using namespace kestrava;
using namespace kestrava::host;

// Voluntary context switches of one thread: each is a sleep the thread was
// woken from.
long long Wakeups(qint64 pid, qint64 tid) {
  QFile f(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(tid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("voluntary_ctxt_switches:")) return line.mid(24).trimmed().toLongLong();
  return 0;
}

long long AllThreadsWakeups(qint64 pid) {
  long long sum = 0;
  for (const QString& tid :
       QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    sum += Wakeups(pid, tid.toLongLong());
  return sum;
}

// Passes bytes between the host and aria2 and counts the host's JSON-RPC
// requests (the notice WebSocket passes through too, uncounted).
class CountingRelay {
 public:
  explicit CountingRelay(std::uint16_t target) : target_(target) {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* in = server_.nextPendingConnection()) Pair(in);
    });
  }
  bool Listen() { return server_.listen(QHostAddress::LocalHost); }
  std::uint16_t Port() const { return server_.serverPort(); }
  long long Requests() const { return requests_; }

 private:
  void Pair(QTcpSocket* in) {
    auto* out = new QTcpSocket(in);
    out->connectToHost(QHostAddress::LocalHost, target_);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(in, &QTcpSocket::readyRead, [this, in, out, pending] {
      const QByteArray bytes = in->readAll();
      requests_ += bytes.count("POST /jsonrpc ");
      if (out->state() == QAbstractSocket::ConnectedState) out->write(bytes);
      else pending->append(bytes);
    });
    QObject::connect(out, &QTcpSocket::connected, [out, pending] {
      out->write(*pending);
      pending->clear();
    });
    QObject::connect(out, &QTcpSocket::readyRead, [in, out] { in->write(out->readAll()); });
    QObject::connect(in, &QTcpSocket::disconnected, [in] { in->deleteLater(); });
    QObject::connect(out, &QTcpSocket::disconnected, [in] { in->disconnectFromHost(); });
  }

  QTcpServer server_;
  std::uint16_t target_;
  long long requests_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int idleSeconds = 60, settleSeconds = 10;
  QString hostPath = QStringLiteral(KESTRAVA_HOST_PATH);
  bool withPlugin = true;
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]) == "--without-plugin") withPlugin = false;
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--idle-seconds") idleSeconds = std::atoi(argv[++i]);
    else if (QByteArray(argv[i]) == "--settle-seconds") settleSeconds = std::atoi(argv[++i]);
    else if (QByteArray(argv[i]) == "--host") hostPath = QString::fromLocal8Bit(argv[++i]);
  }
  QTemporaryDir dir;
  const QString plugins = dir.path() + QStringLiteral("/plugins");
  QString why;
  QDir().mkpath(plugins);
  if (withPlugin && !InstallDemoPlugin(plugins, &why)) {
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return 1;
  }
  Aria2Process aria2({QStringLiteral("aria2c"), dir.path() + QStringLiteral("/aria2"),
                      dir.path() + QStringLiteral("/dl")});
  if (!aria2.Start(&why)) {
    std::fprintf(stderr, "aria2: %s\n", qPrintable(why));
    return 1;
  }
  CountingRelay relay(aria2.Port());
  if (!relay.Listen()) return 1;

  testing::OscarServer icq;
  if (!icq.Start()) return 1;
  const DemoAccounts accounts = PrepareDemoIni(plugins, icq.LoginPort(), &why);
  testing::OscarServerOptions options;
  options.autoMode = true;
  icq.SetOptions(options);
  icq.AddAccount(accounts.botUin, accounts.botPassword);
  icq.AddAccount(accounts.ownerUin, accounts.ownerPassword);

  TICQClient owner;
  std::vector<std::string> replies;
  owner.SetUIN(accounts.ownerUin);
  owner.SetPassword(accounts.ownerPassword);
  owner.SetICQServer("127.0.0.1");
  owner.SetICQPort(icq.LoginPort());
  owner.SetDisableDirectConnections(true);
  owner.OnMessageRecv = [&](TICQClient*, const std::string& text, const std::string&) {
    replies.push_back(text);
  };
  owner.SignOn(0, false);
  if (!Pump([&] { return owner.SignedOn(); }, 10000)) return 1;

  QProcess host;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("KESTRAVA_RPC_SECRET"), aria2.Secret());
  host.setProcessEnvironment(env);
  host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  host.start(hostPath,
             {QStringLiteral("--plugins"), plugins, QStringLiteral("--download-dir"),
              dir.path() + QStringLiteral("/dl"), QStringLiteral("--rpc"),
              QStringLiteral("127.0.0.1:%1").arg(relay.Port()), QStringLiteral("--headless")});
  // Online once the greeting has arrived.
  if (withPlugin && !Pump([&] { return !replies.empty(); }, 30000)) {
    std::fprintf(stderr, "the bot did not come online\n");
    return 1;
  }
  const qint64 pid = host.processId();
  Pump([] { return false; }, settleSeconds * 1000);

  const long long rpc0 = relay.Requests();
  const long long main0 = Wakeups(pid, pid), all0 = AllThreadsWakeups(pid);
  const double hostCpu0 = CpuSeconds(pid), ariaCpu0 = CpuSeconds(aria2.Pid());
  Pump([] { return false; }, idleSeconds * 1000);
  const long long rpc1 = relay.Requests();
  const long long main1 = Wakeups(pid, pid), all1 = AllThreadsWakeups(pid);
  const double hostCpu1 = CpuSeconds(pid), ariaCpu1 = CpuSeconds(aria2.Pid());

  const double perMinute = 60.0 / idleSeconds;
  std::printf("idle %d s, %s, nothing downloading; per minute:\n", idleSeconds,
              withPlugin ? "bot online" : "no plug-in");
  std::printf("  RPC requests to aria2:        %.1f\n",
              static_cast<double>(rpc1 - rpc0) * perMinute);
  std::printf("  host main-thread wake-ups:    %.1f\n",
              static_cast<double>(main1 - main0) * perMinute);
  std::printf("  host wake-ups, all threads:   %.1f\n",
              static_cast<double>(all1 - all0) * perMinute);
  std::printf("  kestrava-host CPU:            %.0f ms\n",
              (hostCpu1 - hostCpu0) * 1000.0 * perMinute);
  std::printf("  aria2 CPU:                    %.0f ms\n",
              (ariaCpu1 - ariaCpu0) * 1000.0 * perMinute);

  host.terminate();
  host.waitForFinished(20000);
  owner.OnMessageRecv = nullptr;
  owner.SignOff();
  aria2.Stop(5000);
  return 0;
}
