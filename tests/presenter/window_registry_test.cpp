// The windows' lives on a window of plain values: each window at most once,
// what a second open does, the close of one window, and no window outliving
// the bot, even while an error box waits.
#include "presenter/presenter_fixture.h"

namespace kestrava::testing {
namespace {

using WindowRegistryTest = PresenterTest;

TEST_F(WindowRegistryTest, SecondOpenLeavesTheOpenSettingsWindowAsItIs) {
  Store().Profile().WriteString("ICQ", "UIN", "1");
  FakeView& w = OpenSettings();
  w.Type("edUIN", "999");
  Store().Profile().WriteString("ICQ", "UIN", "2");

  EXPECT_EQ(&OpenSettings(), &w);
  EXPECT_EQ(w.Text("edUIN"), "999");                                    // not loaded again
  EXPECT_EQ(scene.events, std::vector<std::string>{"show fSettings"});  // nor shown or focused

  // Once closed, the next open makes a new window that loads the file.
  w.Close();
  EXPECT_EQ(Windows().Settings(), nullptr);
  FakeView& again = OpenSettings();
  EXPECT_EQ(again.Text("edUIN"), "2");
  EXPECT_EQ(scene.windowsMade, 2);
}

TEST_F(WindowRegistryTest, SecondOpenOfTheConnectionWindowOnlyFocusesIt) {
  FakeView& w = OpenConnection();
  w.Type("edICQPort", "1");
  EXPECT_EQ(&OpenConnection(), &w);
  EXPECT_EQ(w.Text("edICQPort"), "1");  // not loaded again
  EXPECT_EQ(scene.events,
            (std::vector<std::string>{"show fSettings", "show fProxySet", "focus fProxySet"}));

  // Each window closes on its own.
  w.Close();
  EXPECT_EQ(Windows().Connection(), nullptr);
  EXPECT_NE(Windows().Settings(), nullptr);
  OpenConnection();
  EXPECT_EQ(scene.windowsMade, 3);
}

TEST_F(WindowRegistryTest, WindowsComeInTheHostsLanguageAndTheConnectionWindowFollows) {
  const auto caption = [](const FakeView* w) { return w ? w->Description().caption : "(none)"; };
  bot->OpenSettingsWindow("<language>english</language>");
  EXPECT_EQ(caption(Windows().Settings()), "Kestrava Settings");
  EXPECT_EQ(caption(&OpenConnection()), "Connection settings");
  // An open window stays as it is, in its language.
  bot->OpenSettingsWindow("<language>russian</language>");
  EXPECT_EQ(caption(Windows().Settings()), "Kestrava Settings");
  EXPECT_EQ(scene.windowsMade, 2);

  // Opened anew: in the language named now; without a name, in the one
  // named last.
  CloseWindows();
  bot->OpenSettingsWindow("<language>ukrainian</language>");
  EXPECT_EQ(caption(Windows().Settings()), AnsiText("Kestrava Настройки"));
  CloseWindows();
  bot->OpenSettingsWindow("<language>english</language>");
  CloseWindows();
  bot->OpenSettingsWindow("");
  EXPECT_EQ(caption(Windows().Settings()), "Kestrava Settings");
}

TEST_F(WindowRegistryTest, NoWindowOpensWhereTheToolkitCannotMakeOne) {
  scene.canMakeWindows = false;
  bot->OpenSettingsWindow();
  Windows().OpenConnection();
  EXPECT_FALSE(Windows().IsOpen());
  EXPECT_EQ(Windows().Connection(), nullptr);
  EXPECT_EQ(scene.windowsMade, 0);
  bot->ShowLine("nowhere");
  SetOnline(true);
  bot->RefreshStatusPictures();
}

TEST_F(WindowRegistryTest, BotGoingAwayDestroysItsWindowsFirst) {
  struct Case {
    const char* how;
    std::function<void(std::unique_ptr<TZERoriBot>&)> goAway;
  };
  const Case cases[] = {
      {"unload", [](std::unique_ptr<TZERoriBot>& b) { b->PrepareForUnload(); }},
      {"release", [](std::unique_ptr<TZERoriBot>& b) { b.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    MakeBot();
    OpenConnection();
    scene.events.clear();
    c.goAway(bot);
    EXPECT_EQ(scene.events,
              (std::vector<std::string>{"destroyed fSettings", "destroyed fProxySet"}));
    if (bot) {
      EXPECT_EQ(Windows().Settings(), nullptr);
      EXPECT_EQ(Windows().Connection(), nullptr);
    }
  }
}

TEST_F(WindowRegistryTest, WindowGoingAwayWhileAnErrorBoxWaitsLeavesNothingBehind) {
  struct Case {
    const char* how;
    bool cancelFirst;
    std::function<void()> whileShown;
  };
  const Case cases[] = {
      // The host unloads the plug-in while the conversion error is on screen.
      {"unload", false, [this] { bot->PrepareForUnload(); }},
      // The bot goes altogether.
      {"release", false, [this] { bot.reset(); }},
      // Cancel was clicked just before Save: its delay ends under the box.
      {"cancel delay", true, [this] { SettingsPresenter().CloseDelayElapsed(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    MakeBot();
    scene.errorBoxes.clear();
    scene.whileErrorBox = c.whileShown;
    FakeView& w = OpenSettings();
    if (c.cancelFirst) w.Click("btCancel");
    w.Click("btSave");  // the window and its presenter are gone when it returns
    scene.whileErrorBox = nullptr;
    EXPECT_EQ(scene.errorBoxes, std::vector<std::string>{"'' is not a valid integer value"});
    if (bot) {
      EXPECT_FALSE(Windows().IsOpen());
    }
    EXPECT_EQ(Ini(), "");
    if (!bot) MakeBot();
  }
}

TEST(WindowDescriptionNames, AnUnknownControlNameStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EQ(SettingsWindowDescription().Named("edUIN").name, "edUIN");
  EXPECT_DEATH(SettingsWindowDescription().Named("edNope"), "no control edNope in fSettings");
  EXPECT_DEATH(ConnectionWindowDescription().Named("edUIN"), "no control edUIN in fProxySet");
}

}  // namespace
}  // namespace kestrava::testing
