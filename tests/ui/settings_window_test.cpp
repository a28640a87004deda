// The Qt settings window as a user meets it: its controls, typing and
// clicking, its texts through a save (byte for byte), Cancel's timer, the
// enable rule, the connect controls, the pictures and the message box. What
// the window does with them is tested once, in tests/presenter.
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

#include "ui/StatusPicture.h"
#include "windows_fixture.h"

namespace kestrava::testing {
namespace {

using SettingsWindowTest = WindowsTest;

TEST_F(SettingsWindowTest, ControlsSitAtTheirPlacesWithTheirTexts) {
  TfSettings* w = OpenSettings();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), U("Kestrava Настройки"));
  EXPECT_EQ(w->size(), QSize(358, 415));
  EXPECT_EQ(w->minimumSize(), w->maximumSize());

  struct Case {
    QWidget* control;
    QRect place;
    QString text;
  };
  const Case cases[] = {
      {w->btSetupProxy, {7, 3, 341, 21}, U("Настройки подключения")},
      {w->Label1, {2, 30, 22, 16}, U("UIN")},
      {w->edUIN, {27, 29, 126, 24}, {}},
      {w->Label2, {162, 30, 29, 15}, U("Pass")},
      {w->edPass, {208, 29, 145, 28}, {}},
      {w->Label4, {2, 62, 132, 16}, U("UIN владельца бота")},
      {w->edUINAnsv, {208, 62, 145, 24}, {}},
      {w->Label5, {2, 89, 191, 16}, U("Разрешить смену владельца")},
      {w->cbOwnerChange, {208, 87, 17, 21}, {}},
      {w->Label3, {2, 113, 200, 16}, U("Пароль для смены владельца")},
      {w->edPassChange, {208, 109, 145, 28}, {}},
      {w->cbUsePacketMetod, {2, 138, 255, 17}, U("Использовать пакетную отправку")},
      {w->gbMessages, {8, 155, 345, 78}, U("Отправлять сообщения:")},
      {w->cbMessStatDown, {4, 12, 173, 25}, U("Изменение статуса закачки")},
      {w->cbBotOnline, {4, 32, 93, 25}, U("Бот ОнЛайн")},
      {w->cbMessChangeUIN, {4, 54, 125, 20}, U("Смена владельца")},
      {w->Label6, {180, 37, 157, 16}, U("Язык сообщений")},
      {w->combReplyLanguage, {180, 54, 157, 21}, {}},
      {w->cbLogFile, {12, 234, 213, 20}, U("Записывать все в лог-файл")},
      {w->mmMessage, {8, 255, 345, 127}, U("Receiving message")},
      {w->imOnLine, {8, 390, 17, 17}, {}},
      {w->imOffLine, {8, 390, 17, 17}, {}},
      {w->Button1, {32, 385, 75, 25}, U("Connect")},
      {w->btCancel, {184, 385, 75, 25}, U("Отмена")},
      {w->btSave, {280, 385, 75, 25}, U("Сохранить")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // A text may make its control grow to the right when a stand-in font is
    // wider than the designed one.
    if (!c.text.isEmpty() &&
        (qobject_cast<QLabel*>(c.control) || qobject_cast<QCheckBox*>(c.control))) {
      EXPECT_EQ(c.control->pos(), c.place.topLeft());
      EXPECT_GE(c.control->width(), c.place.width());
      EXPECT_EQ(c.control->height(), c.place.height());
    } else {
      EXPECT_EQ(c.control->geometry(), c.place);
    }
    QString text;
    if (auto* l = qobject_cast<QLabel*>(c.control)) text = l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(c.control)) text = b->text();
    if (auto* g = qobject_cast<QGroupBox*>(c.control)) text = g->title();
    if (auto* m = qobject_cast<QPlainTextEdit*>(c.control)) text = m->toPlainText();
    EXPECT_EQ(text, c.text);
  }
  // The group's caption has the window's base font; only its boxes are serif.
  EXPECT_EQ(w->gbMessages->font(), w->font());
  EXPECT_FALSE(w->gbMessages->font().bold());
  for (QWidget* inGroup :
       {static_cast<QWidget*>(w->cbMessStatDown), static_cast<QWidget*>(w->cbBotOnline),
        static_cast<QWidget*>(w->cbMessChangeUIN)}) {
    EXPECT_EQ(inGroup->parentWidget(), w->gbMessages);
    EXPECT_TRUE(inGroup->font().bold());
    // The serif face of the group, not the labels' sans-serif one.
    EXPECT_NE(QFontInfo(inGroup->font()).family(), QFontInfo(w->Label1->font()).family());
  }
  for (QWidget* arial :
       {static_cast<QWidget*>(w->Label1), static_cast<QWidget*>(w->Label3),
        static_cast<QWidget*>(w->cbLogFile), static_cast<QWidget*>(w->cbUsePacketMetod)}) {
    EXPECT_TRUE(arial->font().bold());
    EXPECT_TRUE(QFontDatabase::families(QFontDatabase::Cyrillic)
                    .contains(QFontInfo(arial->font()).family()))
        << QFontInfo(arial->font()).family().toStdString();
  }
  // The two pictures and the icon come from the library's resources.
  const QImage online = w->imOnLine->pixmap().toImage();
  const QImage offline = w->imOffLine->pixmap().toImage();
  EXPECT_EQ(online.size(), QSize(17, 17));
  EXPECT_EQ(offline.size(), QSize(17, 17));
  EXPECT_NE(online, offline);
  EXPECT_FALSE(w->windowIcon().isNull());
  EXPECT_EQ(w->edUINAnsv->toolTip(),
            U("После установки чекбокса пропишите в эдите номер ICQ с которого (и на который) \r\n"
              "будут приходить сообщения"));
  EXPECT_EQ(w->cbMessChangeUIN->toolTip(),
            U("Отправка сообщения старому владельцу что он уже не рулит"));
}

TEST_F(SettingsWindowTest, PasswordsShowOneStarPerCharacter) {
  TfSettings* w = OpenSettings();
  Type(w->edPass, U("abcПар"));
  Click(w->cbOwnerChange);
  Type(w->edPassChange, U("xy"));
  EXPECT_EQ(w->edPass->displayText(), U("******"));
  EXPECT_EQ(w->edPassChange->displayText(), U("**"));
  EXPECT_EQ(w->edPass->text(), U("abcПар"));
}

TEST_F(SettingsWindowTest, LoadingAndSavingUnchangedKeepsTheFileByteForByte) {
  // Cyrillic secrets, the owner-change switch off with a password kept, and
  // the connection window's keys, which this window never writes.
  SettingsStore store = Store();
  ProfileFile& ini = store.Profile();
  ini.WriteString("ICQ", "UIN", "555000111");
  store.WriteSecret("ICQ", "Pass", SecretKind::IcqPassword, AnsiText("Пароль-1"));
  ini.WriteString("ICQ", "Server", AnsiText("сервер.example"));
  ini.WriteString("Control", "UINAnsv", "777");
  ini.WriteString("Control", "OwnerChange", "0");
  store.WriteSecret("Control", "PassChange", SecretKind::OwnerChangePassword, AnsiText("ключ"));
  ini.WriteString("Messages", "MessChangeUIN", "0");
  ini.WriteString("Messages", "MessStatDown", "1");
  ini.WriteString("Messages", "BotOnline", "0");
  ini.WriteString("Messages", "toLogFile", "1");
  ini.WriteString("Messages", "UsePacketMetod", "0");
  ini.WriteString("Proxy", "ProxyServer", "p.example");
  const std::string before = Ini();

  TfSettings* w = OpenSettings();
  EXPECT_EQ(w->edUIN->text(), U("555000111"));
  EXPECT_EQ(w->edPass->text(), U("Пароль-1"));
  EXPECT_EQ(w->edUINAnsv->text(), U("777"));
  EXPECT_FALSE(w->cbOwnerChange->isChecked());
  EXPECT_EQ(w->edPassChange->text(), U("ключ"));
  EXPECT_FALSE(w->edPassChange->isEnabled());
  EXPECT_TRUE(w->cbMessStatDown->isChecked());
  EXPECT_TRUE(w->cbLogFile->isChecked());
  EXPECT_FALSE(w->cbBotOnline->isChecked());

  EXPECT_FALSE(WithMessageBox([&] { Click(w->btSave); }));
  EXPECT_EQ(Ini(), before);
  EXPECT_EQ(bot->CurrentSettings().Pass, AnsiText("Пароль-1"));
  EXPECT_EQ(bot->CurrentSettings().PassChange, AnsiText("ключ"));
}

TEST_F(SettingsWindowTest, NumberFieldsTakeOnlyTypedDigitsButAnyPastedText) {
  TfSettings* w = OpenSettings();
  for (QLineEdit* edit : {w->edUIN, w->edUINAnsv}) {
    Type(edit, U("12a3-4 5.Ж6"));
    EXPECT_EQ(edit->text(), U("123456"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), U("1234"));
    // Text an input method commits (a dead key, a compose sequence) keeps
    // its digits only.
    QInputMethodEvent composed(QString(), {});
    composed.setCommitString(U("é7ж"));
    QApplication::sendEvent(edit, &composed);
    EXPECT_EQ(edit->text(), U("12347"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QGuiApplication::clipboard()->setText(U("x9"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), U("1234x9"));
  }
  Type(w->edPass, U("a1-"));
  EXPECT_EQ(w->edPass->text(), U("a1-"));
}

TEST_F(SettingsWindowTest, OwnerChangeBoxEnablesThePasswordAndKeepsItsText) {
  TfSettings* w = OpenSettings();
  EXPECT_FALSE(w->Label3->isEnabled());
  EXPECT_FALSE(w->edPassChange->isEnabled());
  Click(w->cbOwnerChange);
  EXPECT_TRUE(w->Label3->isEnabled());
  EXPECT_TRUE(w->edPassChange->isEnabled());
  Type(w->edPassChange, U("keep"));
  // The space bar on the focused box unticks it, as a click does.
  w->cbOwnerChange->setFocus();
  QTest::keyClick(w->cbOwnerChange, Qt::Key_Space);
  EXPECT_FALSE(w->cbOwnerChange->isChecked());
  EXPECT_FALSE(w->Label3->isEnabled());
  EXPECT_FALSE(w->edPassChange->isEnabled());
  EXPECT_EQ(w->edPassChange->text(), U("keep"));

  // A stored switch that is on enables the password when the window loads.
  CloseSettingsWindows();
  Store().Profile().WriteBool("Control", "OwnerChange", true);
  w = OpenSettings();
  EXPECT_TRUE(w->cbOwnerChange->isChecked());
  EXPECT_TRUE(w->edPassChange->isEnabled());
  EXPECT_TRUE(w->Label3->isEnabled());
}

TEST_F(SettingsWindowTest, CancelClosesAfterItsDelayAndDestroysTheWindow) {
  TfSettings* w = OpenSettings();
  QPointer<TfSettings> watched(w);
  QElapsedTimer clock;
  clock.start();
  Click(w->btCancel);
  EXPECT_EQ(SettingsWindow(), w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->tmClose->isActive());
  EXPECT_EQ(w->tmClose->interval(), 150);

  ASSERT_TRUE(QTest::qWaitFor([this] { return SettingsWindow() == nullptr; }, 10000));
  EXPECT_GE(clock.elapsed(), 150);
  DeleteClosedWindows();
  EXPECT_TRUE(watched.isNull());
}

TEST_F(SettingsWindowTest, ConnectButtonAndPicturesAreClickable) {
  TfSettings* w = OpenSettings();
  Click(w->Button1);
  EXPECT_EQ(client->signOns, 1);
  // Each picture is a connect control too; here the offline one shows.
  ASSERT_TRUE(w->imOffLine->isVisible());
  EXPECT_FALSE(w->imOnLine->isVisible());
  QTest::mouseClick(w->imOffLine, Qt::LeftButton);
  EXPECT_EQ(client->signOns, 2);
  // Only the left button, released over the picture, counts.
  QTest::mouseClick(w->imOffLine, Qt::RightButton);
  EXPECT_EQ(client->signOns, 2);
  w->Presenter().ShowConnectionState(1);
  ASSERT_TRUE(w->imOnLine->isVisible());
  EXPECT_FALSE(w->imOffLine->isVisible());
  QTest::mouseClick(w->imOnLine, Qt::LeftButton);
  EXPECT_EQ(client->signOns, 3);
}

TEST_F(SettingsWindowTest, UnknownControlNameStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TfSettings* w = OpenSettings();
  // Each statement runs in a child process of its own, which set up its own
  // folder and dies without tearing it down: it removes the folder first.
  EXPECT_DEATH(
      {
        dir.Remove();
        w->Text("edNope");
      },
      "no control edNope in fSettings");
  EXPECT_DEATH(
      {
        dir.Remove();
        w->SetVisible("imNope", true);
      },
      "no control imNope in fSettings");
}

TEST_F(SettingsWindowTest, MessageBoxReceivesTheScreenLines) {
  TfSettings* w = OpenSettings();
  Click(w->Button1);  // the bot shows "Connecting....."
  bot->ShowLine(AnsiText("Управление передано UIN'у: 5"));
  const QStringList lines = w->mmMessage->toPlainText().split(u'\n');
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], U("Receiving message"));
  // "hh.nn.ss - " and the text.
  EXPECT_TRUE(QRegularExpression(U("^\\d\\d\\.\\d\\d\\.\\d\\d - Connecting\\.\\.\\.\\.\\.$"))
                  .match(lines[1])
                  .hasMatch())
      << lines[1].toStdString();
  EXPECT_TRUE(lines[2].endsWith(U(" - Управление передано UIN'у: 5"))) << lines[2].toStdString();

  // Once the window has closed, screen lines vanish without trace.
  w->close();
  bot->ShowLine("after");
  EXPECT_FALSE(w->mmMessage->toPlainText().contains(U("after")));
}

}  // namespace
}  // namespace kestrava::testing
