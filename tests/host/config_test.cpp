// The host's configuration: the file in the XDG config folder, the command
// line on top of it, and where the RPC secret may come from.
#include "host/core/HostConfig.h"

#include "support/peers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace kestrava::host {
namespace {

using kestrava::testing::TempDir;

// The ASSERT inside this void helper returns only from the helper, so the calling test carries on
// even when the open fails.
void WriteFile(const std::string& path, const QByteArray& text) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

class ConfigTest : public ::testing::Test {
 protected:
  // Points both XDG folders into the temporary folder and clears the secret variable, so the
  // machine's own settings and environment cannot reach the parser.
  void SetUp() override {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.Path()));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir_.File("data")));
    qunsetenv("KESTRAVA_RPC_SECRET");
  }
  // Creates the kestrava folder so the file can be written, and returns the path ParseCommandLine
  // reads when no --config is given.
  std::string DefaultFile() {
    QDir().mkpath(QString::fromStdString(dir_.File("kestrava")));
    return dir_.File("kestrava/kestrava-host.conf");
  }
  TempDir dir_;
};

// The plug-in folder is created before parsing because it is chosen only when it exists. A missing
// default config file is not a problem.
TEST_F(ConfigTest, DefaultsFollowTheXdgFolders) {
  // The user's own plug-in folder comes first once it exists.
  QDir().mkpath(QString::fromStdString(dir_.File("data/kestrava/plugins")));
  const CommandLine cl = ParseCommandLine({});
  EXPECT_TRUE(cl.problems.isEmpty());
  EXPECT_EQ(cl.config.pluginsDir, QString::fromStdString(dir_.File("data/kestrava/plugins")));
  EXPECT_EQ(cl.config.configFile, QString::fromStdString(dir_.File("kestrava/kestrava-host.conf")));
  EXPECT_FALSE(cl.config.ExternalAria2());
  EXPECT_TRUE(cl.config.shutdownCommand.isEmpty());
}

// The command line overrides the file: --plugins wins over the file's plugins line, --limit-low
// adds a value the file lacks, and keys set only in the file are kept. "rpc" is split at the colon
// into rpcHost and rpcPort.
TEST_F(ConfigTest, FileThenCommandLine) {
  WriteFile(DefaultFile(),
            "# comment\n"
            "plugins = /opt/plugins\n"
            "download-dir = /srv/dl\n"
            "limit-medium = 300K\n"
            "rpc = 127.0.0.1:6800\n"
            "rpc-secret = s3cret\n"
            "shutdown-command = systemctl poweroff\n"
            "headless = yes\n");
  const CommandLine cl = ParseCommandLine(
      {QStringLiteral("--plugins"), QStringLiteral("/tmp/p"), QStringLiteral("--limit-low=50K")});
  ASSERT_TRUE(cl.problems.isEmpty()) << cl.problems.join(u';').toStdString();
  EXPECT_TRUE(cl.warnings.isEmpty()) << cl.warnings.join(u';').toStdString();
  EXPECT_EQ(cl.config.pluginsDir, QStringLiteral("/tmp/p"));
  EXPECT_EQ(cl.config.downloadDir, QStringLiteral("/srv/dl"));
  EXPECT_EQ(cl.config.limitMedium, QStringLiteral("300K"));
  EXPECT_EQ(cl.config.limitLow, QStringLiteral("50K"));
  EXPECT_EQ(cl.config.rpcHost, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(cl.config.rpcPort, 6800);
  EXPECT_EQ(cl.config.rpcSecret, QStringLiteral("s3cret"));
  EXPECT_EQ(cl.config.shutdownCommand, QStringLiteral("systemctl poweroff"));
  EXPECT_TRUE(cl.config.headless);
}

// Each of the four lines gives one warning: a bad speed, an rpc without a port, an unknown key and
// a line without "=". Problems in the file are only warnings, while bad command-line options and
// an explicit --config that cannot be found are problems.
TEST_F(ConfigTest, BadValuesAreReportedAndLeaveTheDefault) {
  WriteFile(DefaultFile(), "limit-low = fast\nrpc = nowhere\ncolour = blue\njust text\n");
  const CommandLine cl = ParseCommandLine({});
  EXPECT_EQ(cl.warnings.size(), 4) << cl.warnings.join(u';').toStdString();
  EXPECT_EQ(cl.config.limitLow, QStringLiteral("100K"));
  EXPECT_FALSE(cl.config.ExternalAria2());

  const CommandLine bad = ParseCommandLine(
      {QStringLiteral("--limit-low"), QStringLiteral("1G"), QStringLiteral("--no-such-option")});
  EXPECT_FALSE(bad.problems.isEmpty());
  const CommandLine missing =
      ParseCommandLine({QStringLiteral("--config"), QStringLiteral("/nonexistent/x.conf")});
  EXPECT_FALSE(missing.problems.isEmpty());
}

// The file's content is trimmed of surrounding whitespace. The environment variable is used when
// no file is given, and passing the secret itself with --rpc-secret is reported as a problem.
TEST_F(ConfigTest, SecretFromAFileOrTheEnvironmentNeverFromTheCommandLine) {
  WriteFile(dir_.File("secret"), "  abc123 \n");
  CommandLine cl = ParseCommandLine(
      {QStringLiteral("--rpc-secret-file"), QString::fromStdString(dir_.File("secret"))});
  EXPECT_EQ(cl.config.rpcSecret, QStringLiteral("abc123"));
  qputenv("KESTRAVA_RPC_SECRET", "fromenv");
  cl = ParseCommandLine({});
  EXPECT_EQ(cl.config.rpcSecret, QStringLiteral("fromenv"));
  qunsetenv("KESTRAVA_RPC_SECRET");
  cl = ParseCommandLine({QStringLiteral("--rpc-secret"), QStringLiteral("x")});
  EXPECT_FALSE(cl.problems.isEmpty());
}

TEST_F(ConfigTest, HelpAndVersion) {
  const CommandLine help = ParseCommandLine({QStringLiteral("--help")});
  EXPECT_TRUE(help.showHelp);
  for (const char* option : {"--plugins", "--headless", "--demo", "--rpc", "--aria2", "--version"})
    EXPECT_TRUE(help.helpText.contains(QLatin1String(option))) << option;
  EXPECT_TRUE(ParseCommandLine({QStringLiteral("--version")}).showVersion);
}

// An accepted limit is digits with an optional K or M in either case. An empty string, a lone
// suffix, G, a sign, a decimal point, an inner space and any other character are refused.
TEST(SpeedLimits, AriaSpeedTexts) {
  for (const char* ok : {"0", "100", "500K", "2m", "1M"})
    EXPECT_TRUE(ValidSpeedLimit(QLatin1String(ok))) << ok;
  for (const char* bad : {"", "K", "1G", "-5", "1.5M", "5 K", "1;rm"})
    EXPECT_FALSE(ValidSpeedLimit(QLatin1String(bad))) << bad;
}

}  // namespace
}  // namespace kestrava::host
