// A host that runs without widgets (a QCoreApplication only): the windows
// cannot exist there, so opening them does nothing, and the bot's screen
// lines and pictures find no window.
#include <gtest/gtest.h>

#include "bot/SettingsWindowHooks.h"
#include "bot/ZERoriBot.h"
#include "ui/SettingsWindows.h"
#include "support/peers.h"

namespace kestrava::testing {
namespace {

TEST(NoWidgets, OpeningTheWindowsDoesNothing) {
  TempDir dir;
  TZERoriBot bot;
  bot.PluginFolder = dir.Path() + "/";
  SettingsPlugin = &bot;
  ASSERT_TRUE(WindowHooks().OpenSettingsWindow);
  WindowHooks().OpenSettingsWindow();
  OpenConnectionWindow();
  EXPECT_EQ(SettingsWindow(), nullptr);
  EXPECT_EQ(ConnectionWindow(), nullptr);
  EXPECT_FALSE(SettingsWindowIsOpen());
  bot.ShowLine("nowhere");
  bot.ConnectionState = 1;
  bot.RefreshStatusPictures();
  bot.PrepareForUnload();
  EXPECT_EQ(SettingsPlugin, nullptr);
}

}  // namespace
}  // namespace kestrava::testing
