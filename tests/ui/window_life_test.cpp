// The windows' lives: closing by the close box, and no window outliving the
// plug-in object that goes away, even while a message box waits.
#include <QPointer>

#include "windows_fixture.h"

namespace kestrava::testing {
namespace {

using WindowLifeTest = WindowsTest;

TEST_F(WindowLifeTest, CloseBoxDropsChangesAndDestroysTheWindow) {
  TfSettings* settings = OpenSettings();
  TfProxySet* connection = OpenConnection();
  QPointer<QWidget> watchedSettings(settings), watchedConnection(connection);
  Type(settings->edUIN, U("5"));
  Retype(connection->edICQPort, U("6"));

  EXPECT_TRUE(connection->close());
  EXPECT_EQ(ConnectionWindow(), nullptr);
  EXPECT_EQ(SettingsWindow(), settings);
  EXPECT_TRUE(settings->close());
  EXPECT_EQ(SettingsWindow(), nullptr);
  DeleteClosedWindows();
  EXPECT_TRUE(watchedSettings.isNull());
  EXPECT_TRUE(watchedConnection.isNull());
  EXPECT_EQ(Ini(), "");
}

TEST_F(WindowLifeTest, PluginGoingAwayClosesItsWindowsFirst) {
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
    MakePlugin();
    TfSettings* settings = OpenSettings();
    TfProxySet* connection = OpenConnection();
    // A window closed a moment ago, not yet destroyed, goes too.
    QPointer<QWidget> closing(connection);
    connection->close();
    connection = OpenConnection();
    QPointer<QWidget> watchedSettings(settings), watchedConnection(connection);

    c.goAway(bot);
    EXPECT_TRUE(watchedSettings.isNull());
    EXPECT_TRUE(watchedConnection.isNull());
    EXPECT_TRUE(closing.isNull());
    EXPECT_EQ(SettingsWindow(), nullptr);
    EXPECT_EQ(ConnectionWindow(), nullptr);
    // Nothing left for the event loop to reach.
    QTest::qWait(20);
  }
}

TEST_F(WindowLifeTest, WindowGoingAwayWhileAnErrorBoxWaitsLeavesNothingBehind) {
  struct Case {
    const char* how;
    bool cancelFirst;
    std::function<void(QMessageBox*)> whileShown;
  };
  const Case cases[] = {
      // The host unloads the plug-in while the conversion error is on screen.
      {"unload", false, [this](QMessageBox*) { bot->PrepareForUnload(); }},
      // Cancel was clicked just before Save: its delay ends under the box,
      // which is left unanswered.
      {"cancel delay", true, [](QMessageBox*) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    MakePlugin();
    TfSettings* w = OpenSettings();
    QPointer<QWidget> watched(w);
    const auto shown = WithMessageBox(
        [&] {
          if (c.cancelFirst) Click(w->btCancel);
          Click(w->btSave);
        },
        c.whileShown);
    EXPECT_EQ(shown, U("'' is not a valid integer value"));
    DeleteClosedWindows();
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(SettingsWindow(), nullptr);
    for (QWidget* top : QApplication::topLevelWidgets()) {
      EXPECT_EQ(qobject_cast<QMessageBox*>(top), nullptr);
    }
    EXPECT_EQ(Ini(), "");
  }
}

}  // namespace
}  // namespace kestrava::testing
