// The connection window as a user meets it: its controls, the proxy rules,
// what Save writes (byte for byte), where a bad port stops it, and a second
// open.
#include <QClipboard>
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
  EXPECT_EQ(w->minimumSize(), w->maximumSize());
  EXPECT_EQ(w->parentWidget(), nullptr);

  struct Case {
    QWidget* control;
    QWidget* parent;
    QRect place;
    QString text;
  };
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
    SCOPED_TRACE(c.place.x() * 1000 + c.place.y());
    EXPECT_EQ(c.control->parentWidget(), c.parent);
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
      EXPECT_EQ(c.control->geometry(), c.place);
    }
    if (auto* b = qobject_cast<QAbstractButton*>(c.control)) {
      EXPECT_EQ(b->text(), c.text);
    }
  }
  EXPECT_TRUE(w->gbUseProxy->title().isEmpty());
  EXPECT_TRUE(w->combTypeProxi->isEditable());
  QStringList items;
  for (int i = 0; i < w->combTypeProxi->count(); ++i) items << w->combTypeProxi->itemText(i);
  EXPECT_EQ(items, QStringList({"NONE", "HTTP", "HTTPS", "SOCKS5", "SOCKS4"}));
  EXPECT_EQ(w->edICQServ->font().pixelSize(), 13);  // 10 pt
  EXPECT_TRUE(w->Label2->font().bold());
  EXPECT_EQ(w->edProxyPass->echoMode(), QLineEdit::Password);
}

TEST_F(ConnectionWindowTest, FirstSaveWithoutIniStopsAtTheEmptyProxyPort) {
  TfProxySet* w = OpenConnection();
  EXPECT_EQ(w->edICQServ->text().toStdString(), std::string(kDefaultLoginServer));
  EXPECT_EQ(w->edICQPort->text(), U("5190"));
  EXPECT_EQ(w->combTypeProxi->currentText(), U("NONE"));
  EXPECT_EQ(w->edProxyPort->text(), U(""));
  EXPECT_FALSE(w->cbUseProxy->isChecked());
  EXPECT_TRUE(w->gbUseProxy->isEnabled());
  EXPECT_FALSE(w->edProxyLogin->isEnabled());
  EXPECT_FALSE(w->edProxyPass->isEnabled());

  EXPECT_EQ(WithMessageBox([&] { Click(w->btSave); }), U("'' is not a valid integer value"));
  EXPECT_EQ(Ini(), "[ICQ]\r\nServer=" + std::string(kDefaultLoginServer) +
                       "\r\nPort=5190\r\nKeepAlive=0\r\n[Proxy]\r\nUseProxy=0\r\nProxyType=0\r\n"
                       "ProxyServer=\r\n");
  EXPECT_EQ(ConnectionWindow(), w);
}

TEST_F(ConnectionWindowTest, SaveWritesTheTypedSettingsInTheirOrder) {
  TfProxySet* w = OpenConnection();
  Retype(w->edICQServ, U("вход.example"));
  Retype(w->edICQPort, U("443"));
  Click(w->cbKeepAlive);
  Click(w->cbUseProxy);
  // The list's edit field takes a typed kind in any letter case.
  Retype(w->combTypeProxi->lineEdit(), U("socks5"));
  Type(w->edProxyAdr, U("proxy.example"));
  Type(w->edProxyPort, U("1080"));
  Click(w->cbProxyAuth);
  Type(w->edProxyLogin, U("User"));
  Type(w->edProxyPass, U("Word"));
  EXPECT_FALSE(WithMessageBox([&] { Click(w->btSave); }));

  EXPECT_EQ(Ini(),
            "[ICQ]\r\nServer=" + AnsiText("вход.example") +
                "\r\nPort=443\r\nKeepAlive=1\r\n[Proxy]\r\nUseProxy=1\r\nProxyType=3\r\n"
                "ProxyServer=proxy.example\r\nProxyPort=1080\r\nUseProxyAuth=1\r\nProxyLogin=" +
                Scrambled("User", SecretKind::ProxyLogin) +
                "\r\nProxyPass=" + Scrambled("Word", SecretKind::ProxyPassword) + "\r\n");
  // The plug-in takes the values at its next ReadSettings only.
  EXPECT_EQ(bot->CurrentSettings().Server, kDefaultLoginServer);
  EXPECT_EQ(ConnectionWindow(), w);
}

TEST_F(ConnectionWindowTest, ChosenProxyKindIsSavedAsItsListIndex) {
  struct Case {
    int chosen;     // item picked from the list, or -1
    QString typed;  // text typed into the list's field, or empty
    int stored;
  };
  const Case cases[] = {{4, {}, 4}, {1, {}, 1}, {-1, U("https"), 2}, {2, U("not a kind"), 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    WriteIni("[Proxy]\r\nProxyPort=8080\r\n");
    TfProxySet* w = OpenConnection();
    if (c.chosen >= 0) w->combTypeProxi->setCurrentIndex(c.chosen);
    if (!c.typed.isEmpty()) Retype(w->combTypeProxi->lineEdit(), c.typed);
    EXPECT_FALSE(WithMessageBox([&] { Click(w->btSave); }));
    EXPECT_EQ(Store().Profile().ReadInteger("Proxy", "ProxyType", -9), c.stored);
    CloseSettingsWindows();
  }
}

TEST_F(ConnectionWindowTest, BadPortStopsTheSaveAtItsKey) {
  const std::string before =
      "[ICQ]\r\nServer=old\r\nPort=1\r\nKeepAlive=0\r\n[Proxy]\r\nUseProxy=0\r\nProxyType=0\r\n"
      "ProxyServer=oldproxy\r\nProxyPort=2\r\nUseProxyAuth=0\r\nProxyLogin=\r\nProxyPass=\r\n";
  struct Case {
    QString port;
    QString proxyPort;
    QString shown;
    std::string after;
  };
  const Case cases[] = {
      {U("51x90"), U("3128"), U("'51x90' is not a valid integer value"),
       "[ICQ]\r\nServer=new\r\nPort=1\r\nKeepAlive=0\r\n[Proxy]\r\nUseProxy=0\r\nProxyType=0\r\n"
       "ProxyServer=oldproxy\r\nProxyPort=2\r\nUseProxyAuth=0\r\nProxyLogin=\r\nProxyPass=\r\n"},
      {U("5190"), U("80 80"), U("'80 80' is not a valid integer value"),
       "[ICQ]\r\nServer=new\r\nPort=5190\r\nKeepAlive=1\r\n[Proxy]\r\nUseProxy=1\r\nProxyType=1\r\n"
       "ProxyServer=newproxy\r\nProxyPort=2\r\nUseProxyAuth=0\r\nProxyLogin=\r\nProxyPass=\r\n"},
      {U("5190"), U("4294967296"), U("'4294967296' is not a valid integer value"),
       "[ICQ]\r\nServer=new\r\nPort=5190\r\nKeepAlive=1\r\n[Proxy]\r\nUseProxy=1\r\nProxyType=1\r\n"
       "ProxyServer=newproxy\r\nProxyPort=2\r\nUseProxyAuth=0\r\nProxyLogin=\r\nProxyPass=\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.toStdString());
    WriteIni(before);
    TfProxySet* w = OpenConnection();
    Retype(w->edICQServ, U("new"));
    Retype(w->edICQPort, c.port);
    Click(w->cbKeepAlive);
    Click(w->cbUseProxy);
    w->combTypeProxi->setCurrentIndex(1);
    Retype(w->edProxyAdr, U("newproxy"));
    Retype(w->edProxyPort, c.proxyPort);
    Click(w->cbProxyAuth);
    Type(w->edProxyLogin, U("someone"));
    EXPECT_EQ(WithMessageBox([&] { Click(w->btSave); }), c.shown);
    EXPECT_EQ(Ini(), c.after);
    CloseSettingsWindows();
  }
}

TEST_F(ConnectionWindowTest, UntickingProxyAuthorisationEmptiesLoginAndPassword) {
  SettingsStore store = Store();
  store.Profile().WriteString("Proxy", "UseProxyAuth", "1");
  store.Profile().WriteString("Proxy", "ProxyPort", "3128");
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
  EXPECT_EQ(store.Profile().ReadString("Proxy", "ProxyLogin", "?"), "");
  EXPECT_EQ(store.Profile().ReadString("Proxy", "ProxyPass", "?"), "");
}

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
  TfProxySet* w = OpenConnection();
  Click(w->cbUseProxy);
  EXPECT_TRUE(w->gbUseProxy->isEnabled());
  Click(w->cbUseProxy);
  EXPECT_FALSE(w->cbUseProxy->isChecked());
  EXPECT_FALSE(w->gbUseProxy->isEnabled());
  EXPECT_FALSE(w->combTypeProxi->isEnabled());
  EXPECT_TRUE(w->cbUseProxy->isEnabled());
  Click(w->cbUseProxy);
  EXPECT_TRUE(w->gbUseProxy->isEnabled());
}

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

TEST_F(ConnectionWindowTest, LoadingAndSavingUnchangedKeepsTheFileByteForByte) {
  SettingsStore store = Store();
  ProfileFile& ini = store.Profile();
  ini.WriteString("ICQ", "Server", AnsiText("сервер.example"));
  ini.WriteString("ICQ", "Port", "5191");
  ini.WriteString("ICQ", "KeepAlive", "1");
  ini.WriteString("Proxy", "UseProxy", "1");
  ini.WriteString("Proxy", "ProxyType", "4");
  ini.WriteString("Proxy", "ProxyServer", "10.0.0.1");
  ini.WriteString("Proxy", "ProxyPort", "1080");
  ini.WriteString("Proxy", "UseProxyAuth", "1");
  store.WriteSecret("Proxy", "ProxyLogin", SecretKind::ProxyLogin, AnsiText("Имя"));
  store.WriteSecret("Proxy", "ProxyPass", SecretKind::ProxyPassword, AnsiText("яяя пароль"));
  const std::string before = Ini();

  TfProxySet* w = OpenConnection();
  EXPECT_EQ(w->combTypeProxi->currentText(), U("SOCKS4"));
  EXPECT_EQ(w->edProxyPass->text(), U("яяя пароль"));
  EXPECT_FALSE(WithMessageBox([&] { Click(w->btSave); }));
  EXPECT_EQ(Ini(), before);
}

TEST_F(ConnectionWindowTest, PastedLineBreakEndsTheStoredText) {
  // A one-line field keeps the first line of pasted text; a line break in an
  // INI value would start a line of its own.
  TfProxySet* w = OpenConnection();
  Type(w->edProxyPort, U("80"));
  w->edICQServ->clear();
  QGuiApplication::clipboard()->setText(U("host.example\r\n[ICQ]\r\nPort=1"));
  QTest::keyClick(w->edICQServ, Qt::Key_V, Qt::ControlModifier);
  w->edProxyAdr->setText(U("proxy.example\nUseProxy=1"));
  EXPECT_FALSE(WithMessageBox([&] { Click(w->btSave); }));
  SettingsStore store = Store();
  const ProfileFile& ini = store.Profile();
  EXPECT_EQ(ini.ReadString("ICQ", "Server", "?"), "host.example");
  EXPECT_EQ(ini.ReadString("ICQ", "Port", "?"), "5190");
  EXPECT_EQ(ini.ReadString("Proxy", "ProxyServer", "?"), "proxy.example");
  EXPECT_EQ(ini.ReadString("Proxy", "UseProxy", "?"), "0");
}

TEST_F(ConnectionWindowTest, SecondOpenGivesTheOpenWindowTheFocus) {
  TfProxySet* w = OpenConnection();
  Retype(w->edICQPort, U("1"));
  TfSettings* settings = SettingsWindow();
  settings->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(settings, 5000));

  EXPECT_EQ(OpenConnection(), w);
  EXPECT_TRUE(QTest::qWaitForWindowActive(w, 5000));
  EXPECT_EQ(w->edICQPort->text(), U("1"));  // not loaded again
}

}  // namespace
}  // namespace kestrava::testing
