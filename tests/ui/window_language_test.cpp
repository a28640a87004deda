// The Qt windows of a host in English: every control shows its English
// text at its place, the connection window opened from the settings window
// follows it, and the list of reply languages is a plain list whose choice
// Save writes.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "ui/WindowText.h"
#include "windows_fixture.h"

namespace kestrava::testing {
namespace {

using WindowLanguageTest = WindowsTest;

// Each control of `window` against its description: text, hint, place (a
// label or check box may grow to the right when a stand-in font is wider).
void ExpectDescribed(QWidget* window, const WindowDescription& description) {
  EXPECT_EQ(window->windowTitle(), FromAnsi(description.caption));
  EXPECT_EQ(window->size(), QSize(description.clientWidth, description.clientHeight));
  for (const ControlDescription& c : description.controls) {
    SCOPED_TRACE(std::string(c.name));
    QWidget* control = DescribedWidget(window, c.name);
    QString text;
    if (auto* l = qobject_cast<QLabel*>(control)) text = l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(control)) text = b->text();
    if (auto* g = qobject_cast<QGroupBox*>(control)) text = g->title();
    if (auto* m = qobject_cast<QPlainTextEdit*>(control)) text = m->toPlainText();
    if (auto* e = qobject_cast<QLineEdit*>(control)) text = e->text();
    if (c.kind != ControlKind::Edit && c.kind != ControlKind::ComboBox) {
      EXPECT_EQ(text, FromAnsi(c.text));
    }
    EXPECT_EQ(control->toolTip(), FromAnsi(c.hint));
    EXPECT_EQ(control->pos(), QPoint(c.rect.left, c.rect.top));
    EXPECT_EQ(control->height(), c.rect.height);
    EXPECT_GE(control->width(), c.rect.width);
  }
}

TEST_F(WindowLanguageTest, AHostInEnglishGetsBothWindowsInEnglish) {
  bot->OpenSettingsWindow("<language>english</language>");
  TfSettings* settings = SettingsWindow();
  ASSERT_NE(settings, nullptr);
  ExpectDescribed(settings, SettingsWindowDescription(Language::English));
  EXPECT_EQ(settings->windowTitle(), U("Kestrava Settings"));
  EXPECT_EQ(settings->btSave->text(), U("Save"));

  Click(settings->btSetupProxy);
  TfProxySet* connection = ConnectionWindow();
  ASSERT_NE(connection, nullptr);
  ExpectDescribed(connection, ConnectionWindowDescription(Language::English));
  EXPECT_EQ(connection->cbProxyAuth->text(), U("Proxy authorization"));

  // A failed save tells the same in either language (no UIN in a new file).
  EXPECT_EQ(WithMessageBox([&] { Click(settings->btSave); }), U("'' is not a valid integer value"));
}

TEST_F(WindowLanguageTest, ReplyLanguageIsAPlainListWhoseChoiceSaveWrites) {
  Store().Profile().WriteString("ICQ", "UIN", "1");
  TfSettings* w = OpenSettings();  // a host in Russian
  QComboBox* list = w->combReplyLanguage;
  EXPECT_FALSE(list->isEditable());
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->itemText(0), U("Русский"));
  EXPECT_EQ(list->itemText(1), U("English"));
  EXPECT_EQ(list->currentIndex(), 0);

  // Saved unchanged, the key stays missing; chosen by the keyboard, English.
  EXPECT_FALSE(WithMessageBox([&] { Click(w->btSave); }));
  EXPECT_EQ(Store().Profile().ReadString("Messages", "ReplyLanguage", "(missing)"), "(missing)");
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->currentText(), U("English"));
  EXPECT_FALSE(WithMessageBox([&] { Click(w->btSave); }));
  EXPECT_EQ(Store().Profile().ReadString("Messages", "ReplyLanguage", ""), "en");
  EXPECT_EQ(bot->ReplyLanguage(), Language::English);
}

}  // namespace
}  // namespace kestrava::testing
