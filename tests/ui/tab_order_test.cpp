// The keyboard's way through both windows: Tab visits the controls that take
// the focus in their design order, skipping disabled ones, and comes round
// again; the multi-line message box passes the focus on rather than taking a
// tab character.
#include <QApplication>
#include <QPlainTextEdit>

#include "windows_fixture.h"

namespace kestrava::testing {
namespace {

using TabOrderTest = WindowsTest;

// The design name of the control that holds the focus (a drop-down list's
// edit field counts as the list).
QString FocusedControl() {
  for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
    if (!w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_")) return w->objectName();
  }
  return {};
}

TEST_F(TabOrderTest, TabVisitsTheEnabledControlsInDesignOrder) {
  struct Case {
    std::function<QWidget*()> open;
    QStringList order;  // from the first control, round to it again
  };
  const Case cases[] = {
      {[this] { return static_cast<QWidget*>(OpenSettings()); },
       {"btSetupProxy", "edUIN", "edPass", "edUINAnsv", "cbOwnerChange", "cbUsePacketMetod",
        "cbMessStatDown", "cbBotOnline", "cbMessChangeUIN", "combReplyLanguage", "cbLogFile",
        "mmMessage", "Button1", "btCancel", "btSave", "btSetupProxy"}},
      {[this] { return static_cast<QWidget*>(OpenConnection()); },
       {"edICQServ", "edICQPort", "cbUseProxy", "combTypeProxi", "edProxyAdr", "edProxyPort",
        "cbProxyAuth", "cbKeepAlive", "btSave", "edICQServ"}},
  };
  for (const Case& c : cases) {
    QWidget* window = c.open();
    SCOPED_TRACE(window->objectName().toStdString());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 5000));
    window->findChild<QWidget*>(c.order.front())->setFocus();
    QStringList visited{FocusedControl()};
    for (qsizetype i = 1; i < c.order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << FocusedControl();
    }
    EXPECT_EQ(visited.join(u' ').toStdString(), c.order.join(u' ').toStdString());
    CloseSettingsWindows();
  }
}

}  // namespace
}  // namespace kestrava::testing
