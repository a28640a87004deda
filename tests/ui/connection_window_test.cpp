// The Qt connection window as a user meets it: its controls, the proxy
// rules, the drop-down list as Save reads it, and a second open. What the
// window does with them is tested once, in tests/presenter.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "windows_fixture.h"

namespace kestrava::testing {
namespace {

using ConnectionWindowTest = WindowsTest;

TEST_F(ConnectionWindowTest, ControlsSitAtTheirPlacesWithTheirTexts) {
  TfProxySet* w = OpenConnection();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), U("Настройки подключения"));
  EXPECT_EQ(w->size(), QSize(245, 339));
  // Equal minimum and maximum sizes keep the window at its fixed size. With no parent widget it is
  // a top-level window of its own.
  EXPECT_EQ(w->minimumSize(), w->maximumSize());
  EXPECT_EQ(w->parentWidget(), nullptr);

  // A control, the widget it must sit in, its designed geometry relative to that widget, and its
  // text. An empty text means the geometry must match exactly.
  struct Case {
    QWidget* control;
    QWidget* parent;
    QRect place;
    QString text;
  };
  // Controls from Label4 to edProxyPass sit inside the proxy group, so their places count from the
  // group's corner.
  QWidget* g = w->gbUseProxy;
  const Case cases[] = {
      {w->Label2, w, {2, 1, 142, 15}, U("ICQ сервер авторизации")},
      {w->Label1, w, {186, 1, 28, 15}, U("Порт")},
      {w->edICQServ, w, {1, 17, 168, 24}, {}},
      {w->edICQPort, w, {185, 17, 56, 24}, {}},
      {w->cbUseProxy, w, {2, 46, 150, 14}, U("Использовать прокси")},
      {w->gbUseProxy, w, {0, 49, 241, 234}, {}},
      {w->Label4, g, {2, 11, 65, 15}, U("Тип прокси")},
      {w->combTypeProxi, g, {2, 25, 145, 21}, {}},
      {w->Label3, g, {2, 47, 133, 15}, U("Адрес прокси сервера")},
      {w->edProxyAdr, g, {2, 62, 168, 24}, {}},
      {w->Label7, g, {2, 87, 28, 15}, U("Порт")},
      {w->edProxyPort, g, {2, 102, 90, 24}, {}},
      {w->cbProxyAuth, g, {2, 129, 148, 17}, U("Прокси - авторизация")},
      {w->Label5, g, {2, 143, 34, 15}, U("Логин")},
      {w->edProxyLogin, g, {2, 161, 168, 24}, {}},
      {w->Label6, g, {2, 188, 45, 15}, U("Пароль")},
      {w->edProxyPass, g, {2, 205, 168, 24}, {}},
      {w->cbKeepAlive, w, {1, 283, 200, 17}, U("Поддерживать подключение")},
      {w->btSave, w, {142, 298, 97, 33}, U("Сохранить")},
  };
  for (const Case& c : cases) {
    // Most controls have no text to name them, so the trace names each by position as x*1000 + y:
    // edICQPort at (185, 17) shows as 185017.
    SCOPED_TRACE(c.place.x() * 1000 + c.place.y());
    EXPECT_EQ(c.control->parentWidget(), c.parent);
    // For labels and buttons the text is compared. Other kinds with an empty text in the table
    // have no text checked.
    if (auto* l = qobject_cast<QLabel*>(c.control)) {
      EXPECT_EQ(l->text(), c.text);
    }
    if (!c.text.isEmpty()) {
      // A text may make its control grow to the right when a stand-in font
      // is wider than the designed one.
      EXPECT_EQ(c.control->pos(), c.place.topLeft());
      EXPECT_GE(c.control->width(), c.place.width());
      EXPECT_EQ(c.control->height(), c.place.height());
    } else {
      // Edits, the list and the group box carry no text that could widen them, so the whole
      // rectangle must match.
      EXPECT_EQ(c.control->geometry(), c.place);
    }
    if (auto* b = qobject_cast<QAbstractButton*>(c.control)) {
      EXPECT_EQ(b->text(), c.text);
    }
  }
  // The group has no caption of its own. cbUseProxy, a child of the window from y 46 to 60,
  // overlaps the group's top edge at y 49.
  EXPECT_TRUE(w->gbUseProxy->title().isEmpty());
  EXPECT_TRUE(w->combTypeProxi->isEditable());
  QStringList items;
  for (int i = 0; i < w->combTypeProxi->count(); ++i) items << w->combTypeProxi->itemText(i);
  EXPECT_EQ(items, QStringList({"NONE", "HTTP", "HTTPS", "SOCKS5", "SOCKS4"}));
  EXPECT_EQ(w->edICQServ->font().pixelSize(), 13);  // 10 pt
  EXPECT_TRUE(w->Label2->font().bold());
  EXPECT_EQ(w->edProxyPass->echoMode(), QLineEdit::Password);
}

// Each row pairs a pick from the list, or typed text, with the index Save must write to ProxyType.
// The -9 default would show that no key was written.
TEST_F(ConnectionWindowTest, ChosenProxyKindIsSavedAsItsListIndex) {
  struct Case {
    int chosen;     // item picked from the list, or -1
    QString typed;  // text typed into the list's field, or empty
    int stored;
  };
  const Case cases[] = {{4, {}, 4}, {1, {}, 1}, {-1, U("https"), 2}, {2, U("not a kind"), 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Each row starts from an empty profile and a fresh window, closed at the row's end, so no
    // choice carries into the next row.
    WriteIni("");
    TfProxySet* w = OpenConnection();
    if (c.chosen >= 0) w->combTypeProxi->setCurrentIndex(c.chosen);
    if (!c.typed.isEmpty()) Retype(w->combTypeProxi->lineEdit(), c.typed);
    EXPECT_FALSE(WithMessageBox([&] { Click(w->btSave); }));
    EXPECT_EQ(Store().Profile().ReadInteger("Proxy", "ProxyType", -9), c.stored);
    CloseSettingsWindows();
  }
}

// Unticking the box clears both fields at once rather than at Save, so ticking it again finds them
// empty. The third click leaves the box unticked for the Save.
TEST_F(ConnectionWindowTest, UntickingProxyAuthorisationEmptiesLoginAndPassword) {
  SettingsStore store = Store();
  store.Profile().WriteString("Proxy", "UseProxyAuth", "1");
  store.WriteSecret("Proxy", "ProxyLogin", SecretKind::ProxyLogin, AnsiText("логин"));
  store.WriteSecret("Proxy", "ProxyPass", SecretKind::ProxyPassword, "pw");
  TfProxySet* w = OpenConnection();
  EXPECT_TRUE(w->edProxyLogin->isEnabled());
  EXPECT_EQ(w->edProxyLogin->text(), U("логин"));
  EXPECT_EQ(w->edProxyPass->text(), U("pw"));
  EXPECT_EQ(w->edProxyPass->displayText(), U("**"));

  Click(w->cbProxyAuth);
  EXPECT_FALSE(w->edProxyLogin->isEnabled());
  EXPECT_FALSE(w->edProxyPass->isEnabled());
  EXPECT_EQ(w->edProxyLogin->text(), U(""));
  EXPECT_EQ(w->edProxyPass->text(), U(""));
  Click(w->cbProxyAuth);  // ticking again brings nothing back
  EXPECT_TRUE(w->edProxyLogin->isEnabled());
  EXPECT_EQ(w->edProxyLogin->text(), U(""));
  Click(w->cbProxyAuth);

  EXPECT_FALSE(WithMessageBox([&] { Click(w->btSave); }));
  EXPECT_EQ(store.Profile().ReadString("Proxy", "UseProxyAuth", "?"), "0");
  // Empty strings rather than the "?" default show that Save wrote both keys with no value.
  EXPECT_EQ(store.Profile().ReadString("Proxy", "ProxyLogin", "?"), "");
  EXPECT_EQ(store.Profile().ReadString("Proxy", "ProxyPass", "?"), "");
}

// Four rows cover each pair of stored switches. Only proxyAuth decides whether login and password
// are enabled on load, and the stored login shows in every row.
TEST_F(ConnectionWindowTest, LoadingSetsTheEnableRulesFromTheStoredSwitches) {
  struct Case {
    bool useProxy;
    bool proxyAuth;
  };
  for (const Case c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(c.useProxy * 10 + c.proxyAuth);
    Store().Profile().WriteBool("Proxy", "UseProxy", c.useProxy);
    Store().Profile().WriteBool("Proxy", "UseProxyAuth", c.proxyAuth);
    Store().WriteSecret("Proxy", "ProxyLogin", SecretKind::ProxyLogin, "kept");
    TfProxySet* w = OpenConnection();
    EXPECT_EQ(w->cbUseProxy->isChecked(), c.useProxy);
    // The group is enabled after loading whatever the switch says.
    EXPECT_TRUE(w->gbUseProxy->isEnabled());
    EXPECT_EQ(w->edProxyLogin->isEnabled(), c.proxyAuth);
    EXPECT_EQ(w->edProxyPass->isEnabled(), c.proxyAuth);
    EXPECT_EQ(w->edProxyLogin->text(), U("kept"));
    CloseSettingsWindows();
  }

  // The user's clicks on the proxy switch enable and disable the group, and
  // the switch itself stays usable.
  WriteIni("");
  // In an empty profile the switch starts off, so the first click ticks it and the second unticks
  // it.
  TfProxySet* w = OpenConnection();
  Click(w->cbUseProxy);
  EXPECT_TRUE(w->gbUseProxy->isEnabled());
  Click(w->cbUseProxy);
  EXPECT_FALSE(w->cbUseProxy->isChecked());
  EXPECT_FALSE(w->gbUseProxy->isEnabled());
  // The list is disabled along with the group because Qt disables a widget whose parent is
  // disabled.
  EXPECT_FALSE(w->combTypeProxi->isEnabled());
  // The switch stays usable because its parent is the window, not the group.
  EXPECT_TRUE(w->cbUseProxy->isEnabled());
  Click(w->cbUseProxy);
  EXPECT_TRUE(w->gbUseProxy->isEnabled());
}

// Values beyond the five items (7 and -1) and a text such as "0x10" all leave the list at item 2.
TEST_F(ConnectionWindowTest, StoredProxyKindOutsideTheListShowsHttps) {
  for (const char* stored : {"7", "-1", "0x10"}) {
    SCOPED_TRACE(stored);
    Store().Profile().WriteString("Proxy", "ProxyType", stored);
    TfProxySet* w = OpenConnection();
    EXPECT_EQ(w->combTypeProxi->currentIndex(), 2);
    EXPECT_EQ(w->combTypeProxi->currentText(), U("HTTPS"));
    CloseSettingsWindows();
  }
}

// The settings window is made active first, so only the second open can bring the connection
// window back to the front.
TEST_F(ConnectionWindowTest, SecondOpenGivesTheOpenWindowTheFocus) {
  TfProxySet* w = OpenConnection();
  Retype(w->edICQPort, U("1"));
  TfSettings* settings = SettingsWindow();
  settings->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(settings, 5000));

  // The open window is returned rather than a new one, and its fields are not reloaded, so the
  // typed port survives.
  EXPECT_EQ(OpenConnection(), w);
  EXPECT_TRUE(QTest::qWaitForWindowActive(w, 5000));
  EXPECT_EQ(w->edICQPort->text(), U("1"));  // not loaded again
}

}  // namespace
}  // namespace kestrava::testing
