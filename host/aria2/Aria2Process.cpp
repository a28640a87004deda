// The aria2c child process; see Aria2Process.h.
#include "host/aria2/Aria2Process.h"

#include "host/aria2/Aria2Rpc.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrava::host {

QString RandomSecret() {
  QString out;
  // Each 32-bit value is zero-padded to 8 hex digits, so four of them always give 32. For example,
  // 0xab becomes "000000ab".
  for (int i = 0; i < 4; ++i)
    out += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QChar(u'0'));
  return out;
}

// Binding to port 0 lets the kernel choose a free port, and getsockname reads it back. Closing the
// socket frees the port again. Any failure returns 0, which StartOnce reports as no free port.
std::uint16_t PickFreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  std::uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

Aria2Process::Aria2Process(Aria2Paths paths) : paths_(std::move(paths)) {
  // The state files are derived from stateDir; a stateDir of "/s" gives "/s/aria2.session",
  // "/s/aria2.conf" and "/s/aria2.out".
  sessionFile_ = paths_.stateDir + QStringLiteral("/aria2.session");
  confFile_ = paths_.stateDir + QStringLiteral("/aria2.conf");
  outputFile_ = paths_.stateDir + QStringLiteral("/aria2.out");
}

Aria2Process::~Aria2Process() { Stop(1000); }

QString Aria2Process::FindProgram(const QString& program) {
  // A name containing a slash is taken as a path and must be an executable file. Any other name is
  // looked up on PATH.
  if (program.contains(u'/')) {
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
  }
  return QStandardPaths::findExecutable(program);
}

// No process object and a finished process both count as not running.
bool Aria2Process::Running() const { return process_ && process_->state() != QProcess::NotRunning; }

qint64 Aria2Process::Pid() const { return process_ ? process_->processId() : 0; }

QString Aria2Process::OutputTail() const {
  QFile f(outputFile_);
  if (!f.open(QIODevice::ReadOnly)) return {};
  // Only the last 2048 bytes are read: for a 5000-byte file the read starts at offset 2952.
  if (f.size() > 2048) f.seek(f.size() - 2048);
  QString tail = QString::fromUtf8(f.readAll()).trimmed();
  // Strip the colour codes aria2 may print.
  static const QRegularExpression colour(QStringLiteral("\x1b\\[[0-9;]*m"));
  tail.remove(colour);
  return tail;
}

bool Aria2Process::Start(QString* error, int readyTimeoutMs) {
  // aria2 cannot be handed a bound socket or bind a port of the system's
  // choice for its RPC, so the port is one that was free a moment ago;
  // anything may take it before aria2 binds it: then try another.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (StartOnce(error, readyTimeoutMs)) return true;
    // Every early failure in StartOnce leaves process_ null. process_ remains set only after the
    // child started but the readiness wait failed, and only that case is retried, at most five
    // times.
    if (!process_) return false;  // not a port race: nothing to retry
  }
  return false;
}

bool Aria2Process::StartOnce(QString* error, int readyTimeoutMs) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  // Any earlier child is stopped and discarded first; its finished handler then sees a different
  // process_ and stays silent.
  Stop(1000);
  process_.reset();
  const QString program = FindProgram(paths_.program);
  if (program.isEmpty())
    return fail(QStringLiteral("aria2 is not installed (no program \"%1\"); install the Debian "
                               "package aria2 or name the program with --aria2")
                    .arg(paths_.program));
  if (!QDir().mkpath(paths_.stateDir))
    return fail(QStringLiteral("cannot create ") + paths_.stateDir);
  ::chmod(QFile::encodeName(paths_.stateDir).constData(), 0700);
  if (!QDir().mkpath(paths_.downloadDir))
    return fail(QStringLiteral("cannot create ") + paths_.downloadDir);
  // The session file is created empty if missing, so the file named by --input-file exists on a
  // first start.
  if (!QFile::exists(sessionFile_)) {
    QFile session(sessionFile_);
    if (!session.open(QIODevice::WriteOnly))
      return fail(sessionFile_ + QStringLiteral(": ") + session.errorString());
  }
  // The secret is made once and kept, so retries and restarts reuse the same one.
  if (secret_.isEmpty()) secret_ = RandomSecret();
  {
    // The secret goes to a file only its owner can read.
    const QByteArray path = QFile::encodeName(confFile_);
    ::unlink(path.constData());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail(confFile_ + QStringLiteral(": cannot write"));
    const QByteArray text = "rpc-secret=" + secret_.toUtf8() + "\n";
    const bool written =
        ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
    ::close(fd);
    if (!written) return fail(confFile_ + QStringLiteral(": cannot write"));
  }
  // A test picker replaces the kernel's choice; either one returning 0 ends the start.
  port_ = pickPort_ ? pickPort_() : PickFreeLoopbackPort();
  if (port_ == 0) return fail(QStringLiteral("no free loopback port for aria2"));

  const QStringList args = {
      QStringLiteral("--conf-path=") + confFile_,
      QStringLiteral("--enable-rpc=true"),
      QStringLiteral("--rpc-listen-all=false"),
      QStringLiteral("--rpc-listen-port=%1").arg(port_),
      QStringLiteral("--input-file=") + sessionFile_,
      QStringLiteral("--save-session=") + sessionFile_,
      QStringLiteral("--save-session-interval=30"),
      QStringLiteral("--dir=") + paths_.downloadDir,
      QStringLiteral("--stop-with-process=%1").arg(QCoreApplication::applicationPid()),
      QStringLiteral("--continue=true"),
      QStringLiteral("--max-download-result=100000"),
      QStringLiteral("--console-log-level=warn"),
      QStringLiteral("--summary-interval=0"),
      QStringLiteral("--enable-color=false"),
      QStringLiteral("--daemon=false"),
  };
  process_ = std::make_unique<QProcess>();
  process_->setProgram(program);
  process_->setArguments(args);
  process_->setStandardOutputFile(outputFile_, QIODevice::Truncate);
  process_->setProcessChannelMode(QProcess::MergedChannels);
  process_->setStandardInputFile(QProcess::nullDevice());
  stopping_ = false;
  QProcess* raw = process_.get();
  // The handler is tied to raw as its context, so it goes away with that QProcess. It reports only
  // a death that was not asked for by Stop and that belongs to the current child.
  QObject::connect(
      raw, &QProcess::finished, raw, [this, raw](int code, QProcess::ExitStatus status) {
        if (stopping_ || process_.get() != raw) return;
        const QString why = status == QProcess::CrashExit
                                ? QStringLiteral("aria2 crashed")
                                : QStringLiteral("aria2 exited with code %1").arg(code);
        if (onDied_) onDied_(why);
      });
  process_->start();
  if (!process_->waitForStarted(5000)) {
    const QString why = process_->errorString();
    process_.reset();
    return fail(QStringLiteral("cannot start ") + program + QStringLiteral(": ") + why);
  }
  Aria2Rpc probe;
  probe.SetEndpoint(QStringLiteral("127.0.0.1"), port_);
  probe.SetSecret(secret_);
  probe.SetTimeout(std::chrono::milliseconds(500));
  QElapsedTimer clock;
  clock.start();
  // When the IPv4 port was taken aria2 says so and runs on without it (on
  // IPv6 alone), while whatever holds the port may keep the probe waiting:
  // its own line ends the wait at once.
  bool portTaken = false;
  // Each round probes the RPC with a 500 ms call timeout, then checks aria2's output for its bind
  // failure and sleeps 50 ms. The loop ends early if the child exits.
  while (clock.elapsed() < readyTimeoutMs) {
    // waitForFinished(0) lets a pending exit be noticed even before state() reflects it.
    if (process_->state() == QProcess::NotRunning || process_->waitForFinished(0)) break;
    if (probe.Call(QStringLiteral("aria2.getVersion")).Ok()) return true;
    portTaken =
        OutputTail().contains(QStringLiteral("IPv4 RPC: failed to bind TCP port %1").arg(port_));
    if (portTaken) break;
    QThread::msleep(50);
  }
  // Exit is checked before the stop, so the message tells a child that quit by itself from one
  // that was stopped for not answering.
  const bool exited = process_->state() == QProcess::NotRunning;
  stopping_ = true;
  Stop(1000);
  const QString tail = OutputTail();
  // For example, a taken port 6800 gives "aria2's RPC port 6800 was taken", followed by the output
  // tail when there is one.
  const QString what = portTaken ? QStringLiteral("aria2's RPC port %1 was taken").arg(port_)
                       : exited  ? QStringLiteral("aria2 stopped at start")
                                 : QStringLiteral("aria2 did not answer");
  return fail(what + (tail.isEmpty() ? QString() : QStringLiteral(": ") + tail));
}

// process_ is kept after stopping, so Running and Pid still work and Start can tell this case
// apart. stopping_ keeps the finished handler from reporting a death.
void Aria2Process::Stop(int graceMs) {
  if (!process_) return;
  stopping_ = true;
  if (process_->state() != QProcess::NotRunning) {
    process_->terminate();
    // terminate sends SIGTERM. If the child outlasts graceMs it gets SIGKILL and up to 2000 ms
    // more to end.
    if (!process_->waitForFinished(graceMs)) {
      process_->kill();
      process_->waitForFinished(2000);
    }
  }
}

}  // namespace kestrava::host
