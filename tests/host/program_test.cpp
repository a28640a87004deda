// The kestrava-host program as a user runs it: --help, --version, bad
// options, a missing aria2, and a headless run stopped by SIGTERM or SIGINT
// with the plug-in's tear-down in order and aria2 gone with it.
#include "support/peers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

namespace {

using kestrava::testing::TempDir;

class ProgramTest : public ::testing::Test {
 protected:
  // SetUp gives every run its own config and data folders and its own journal file inside the
  // test's temporary folder. Removing the display variables keeps the child from inheriting the
  // test session's display or platform choice, so each run sees the same environment whatever
  // machine runs it.
  void SetUp() override {
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("config"));
    env_.insert(QStringLiteral("XDG_DATA_HOME"), Path("data"));
    env_.insert(QStringLiteral("KESTRAVA_FAKE_JOURNAL"), Path("journal.txt"));
    env_.remove(QStringLiteral("DISPLAY"));
    env_.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env_.remove(QStringLiteral("QT_QPA_PLATFORM"));
  }
  QString Path(const char* name) const { return QString::fromStdString(dir_.File(name)); }
  // Runs to the end; returns the exit code, output in out_.
  int Run(const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(env_);
    p.start(QStringLiteral(KESTRAVA_HOST_PATH), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    out_ = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }
  // A journal that does not exist yet reads as no lines, because the failed stream makes getline
  // stop at once.
  std::vector<std::string> Journal() const {
    std::ifstream in(dir_.File("journal.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Only a whole line that is equal to the given one counts, not a line that merely contains it.
  bool Journaled(const std::string& line) const {
    for (const auto& l : Journal())
      if (l == line) return true;
    return false;
  }

  TempDir dir_;
  QProcessEnvironment env_;
  QString out_;
};

// An unknown option and a known option with a value it cannot take, such as "fast" for
// --limit-low, both give exit code 2.
TEST_F(ProgramTest, HelpVersionAndBadOptions) {
  EXPECT_EQ(Run({QStringLiteral("--help")}), 0);
  EXPECT_TRUE(out_.contains(QLatin1String("--plugins"))) << out_.toStdString();
  EXPECT_TRUE(out_.contains(QLatin1String("--headless")));
  EXPECT_EQ(Run({QStringLiteral("--version")}), 0);
  EXPECT_TRUE(out_.startsWith(QLatin1String("kestrava-host "))) << out_.toStdString();
  EXPECT_EQ(Run({QStringLiteral("--frobnicate")}), 2);
  EXPECT_TRUE(out_.contains(QLatin1String("frobnicate")));
  EXPECT_EQ(Run({QStringLiteral("--limit-low"), QStringLiteral("fast")}), 2);
}

// Installed as a package installs it (program in bin/, the plug-in in the
// installed plug-in folder under the same prefix), the host finds the
// plug-in without --plugins.
TEST_F(ProgramTest, InstalledProgramLoadsThePlugInBesideItsInstallation) {
  // The aria2 variable this introduces is what is passed below as the --aria2 value.
  KESTRAVA_REQUIRE_PEER(aria2, "aria2c");
  const QString prefix = Path("prefix");
  // The plug-in folder sits under the same prefix as bin/, so the host has to work out its plug-in
  // folder from where its own executable lies.
  const QString plugins = prefix + QStringLiteral("/" KESTRAVA_PLUGIN_INSTALL_DIR);
  ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
  ASSERT_TRUE(QDir().mkpath(plugins));
  ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRAVA_HOST_PATH),
                          prefix + QStringLiteral("/bin/kestrava-host")));
  ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_A_PATH), plugins + QStringLiteral("/liba.so")));
  QProcess p;
  p.setProcessEnvironment(env_);
  p.start(prefix + QStringLiteral("/bin/kestrava-host"),
          {QStringLiteral("--headless"), QStringLiteral("--download-dir"), Path("dl"),
           QStringLiteral("--aria2"), QString::fromStdString(aria2)});
  ASSERT_TRUE(p.waitForStarted(10000));
  // This polls for up to 300 × 50 ms, or 15 s, until the plug-in has written its first reply.
  for (int i = 0; i < 300 && !Journaled("a reply []"); ++i) QThread::msleep(50);
  EXPECT_TRUE(Journaled("a reply []"))
      << QString::fromLocal8Bit(p.readAllStandardError()).toStdString();
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  // Exit code 0 after SIGTERM shows that the host catches the signal and exits normally instead of
  // being killed by it.
  ASSERT_TRUE(p.waitForFinished(20000));
  EXPECT_EQ(p.exitCode(), 0);
}

// A missing aria2 gives exit code 3, distinct from the 2 given for bad options.
TEST_F(ProgramTest, MissingAria2ExitsWithAClearMessage) {
  EXPECT_EQ(Run({QStringLiteral("--headless"), QStringLiteral("--aria2"), Path("nowhere/aria2c")}),
            3);
  EXPECT_TRUE(out_.contains(QLatin1String("aria2 is not installed"))) << out_.toStdString();
}

TEST_F(ProgramTest, HeadlessRunStopsInOrderOnEitherSignal) {
  KESTRAVA_REQUIRE_PEER(aria2, "aria2c");
  QDir().mkpath(Path("plugins"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_A_PATH), Path("plugins/liba.so")));
  // The same run and the same checks are repeated once for each signal.
  for (int signal : {SIGTERM, SIGINT}) {
    // Removing the journal first keeps the previous run's "a reply []" from satisfying the wait.
    // It also keeps the last-three-lines check to this run's entries.
    QFile::remove(Path("journal.txt"));
    QProcess p;
    p.setProcessEnvironment(env_);
    p.start(QStringLiteral(KESTRAVA_HOST_PATH),
            {QStringLiteral("--headless"), QStringLiteral("--plugins"), Path("plugins"),
             QStringLiteral("--download-dir"), Path("dl"), QStringLiteral("--aria2"),
             QString::fromStdString(aria2)});
    ASSERT_TRUE(p.waitForStarted(10000));
    for (int i = 0; i < 300 && !Journaled("a reply []"); ++i) QThread::msleep(50);
    ASSERT_TRUE(Journaled("a reply []"))
        << QString::fromLocal8Bit(p.readAllStandardError()).toStdString();
    // The host's aria2 runs with its own state folder under XDG data.
    EXPECT_TRUE(QFile::exists(Path("data/kestrava/host/aria2/aria2.session")));
    ::kill(static_cast<pid_t>(p.processId()), signal);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const auto lines = Journal();
    // At least three lines are needed before the last three can be sliced from the end.
    ASSERT_GE(lines.size(), 3u);
    // The last three journal lines must be exactly this tear-down sequence, in this order.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"a event plugin_stop", "a PrepareUnload", "a destroyed"}));
    const QString log = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(log.contains(QLatin1String("aria2 started"))) << log.toStdString();
    // The log must never carry the RPC secret.
    EXPECT_FALSE(log.contains(QLatin1String("rpc-secret")));
    // aria2 went with the host.
    const QString pidText =
        log.section(QStringLiteral("aria2 started (process "), 1).section(u',', 0, 0);
    // The pid is the text between the marker and the next comma, so "aria2 started (process 4242,
    // ..." gives "4242". A log without the marker yields an empty string.
    ASSERT_FALSE(pidText.isEmpty());
    bool gone = false;
    // Signal 0 sends nothing and only tests whether the process exists, so a non-zero result means
    // it is gone. The loop waits for up to 100 × 50 ms, or 5 s.
    for (int i = 0; i < 100 && !gone; ++i) {
      gone = ::kill(pidText.toInt(), 0) != 0;
      if (!gone) QThread::msleep(50);
    }
    EXPECT_TRUE(gone);
  }
}

}  // namespace
