// kestrava-host as installed by the Debian package, run as a user runs it:
// no --plugins, so it loads the plug-in from the installed plug-in folder,
// and the plug-in, installed in the system, keeps its settings and log in the
// user's XDG data folder. Against the scripted OSCAR server, the bot comes
// online, answers its owner's "help" and "list 9", and the host stops
// cleanly on SIGTERM. Runs when KESTRAVA_INSTALLED_HOST names the installed
// program (scripts/check-packages.sh); skipped otherwise.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <filesystem>

#include "bot/BotTexts.h"
#include "platform/MainThread.h"
#include "plugin/owner_scene.h"
#include "support/peers.h"

namespace kestrava::testing {
namespace {

TEST(InstalledHost, LoadsTheInstalledPlugInThatKeepsItsFilesInTheUsersDataFolder) {
  const char* installed = std::getenv("KESTRAVA_INSTALLED_HOST");
  if (installed == nullptr || *installed == '\0')
    GTEST_SKIP() << "KESTRAVA_INSTALLED_HOST names no installed kestrava-host";
  KESTRAVA_REQUIRE_PEER(aria2, "aria2c");
  TempDir dir;
  const std::string data = dir.File("data");
  const std::string plugInData = data + "/kestrava";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(plugInData)));

  OwnerScene scene;
  ASSERT_TRUE(scene.Start(plugInData, {"BotOnline"}));

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), QString::fromStdString(dir.File("home")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(data));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(dir.File("config")));
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  QProcess host;
  host.setProcessEnvironment(env);
  host.setProcessChannelMode(QProcess::MergedChannels);
  host.start(QString::fromLocal8Bit(installed),
             {QStringLiteral("--headless"), QStringLiteral("--language"), QStringLiteral("russian"),
              QStringLiteral("--download-dir"), QString::fromStdString(dir.File("downloads")),
              QStringLiteral("--aria2"), QString::fromStdString(aria2)});
  ASSERT_TRUE(host.waitForStarted(10000));
  const auto output = [&] { return host.readAll().toStdString(); };
  const auto waitReplies = [&](std::size_t n) {
    return PumpMainThreadUntil([&] { return scene.received.size() >= n; }, 60000);
  };

  ASSERT_TRUE(waitReplies(1)) << "the bot did not come online\n" << output();
  EXPECT_EQ(scene.received[0], texts::Text(texts::Phrase::Greeting, Language::Russian));
  scene.received.clear();
  scene.owner.SendText(OwnerScene::kBot, "help");
  ASSERT_TRUE(waitReplies(1)) << output();
  EXPECT_EQ(scene.received[0], texts::HelpText(Language::Russian));
  scene.received.clear();
  scene.owner.SendText(OwnerScene::kBot, "list 9");
  ASSERT_TRUE(waitReplies(1)) << output();
  EXPECT_EQ(scene.received[0], texts::Text(texts::Phrase::ListEmpty, Language::Russian));

  ::kill(static_cast<pid_t>(host.processId()), SIGTERM);
  ASSERT_TRUE(host.waitForFinished(30000));
  EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(host.exitCode(), 0) << output();
  scene.Stop();

  // The activity log went to the user's folder, beside the settings.
  EXPECT_TRUE(std::filesystem::exists(plugInData + "/Kestrava.log"));
  // The host's own state is under the same XDG data folder.
  EXPECT_TRUE(std::filesystem::exists(data + "/kestrava/host"));
}

}  // namespace
}  // namespace kestrava::testing
