// A host that runs without widgets (a QCoreApplication only): the windows
// cannot exist there, so opening them does nothing, and the bot's screen
// lines and pictures find no window.
#include <gtest/gtest.h>

#include "bot/ZERoriBot.h"
#include "ui/SettingsWindows.h"
#include "support/peers.h"

namespace kestrava::testing {
namespace {

TEST(NoWidgets, OpeningTheWindowsDoesNothing) {
  TempDir dir;
  TZERoriBot bot({{}, MakeSettingsWindows});
  bot.SetPluginFolder(dir.Path() + "/");
  auto* windows = static_cast<SettingsWindows*>(bot.Windows());
  ASSERT_NE(windows, nullptr);
  bot.OpenSettingsWindow();
  windows->OpenConnection();
  EXPECT_EQ(windows->SettingsWindow(), nullptr);
  EXPECT_EQ(windows->ConnectionWindow(), nullptr);
  EXPECT_FALSE(windows->IsOpen());
  bot.ShowLine("nowhere");
  bot.RefreshStatusPictures();
  bot.PrepareForUnload();
}

}  // namespace
}  // namespace kestrava::testing
