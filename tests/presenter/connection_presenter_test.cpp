// What the connection window does, on a window of plain values: what it
// shows when opened, what Save writes (byte for byte), the proxy kind's
// index, where a port that is no number stops the save, and the empty proxy
// port that does not.
#include "presenter/presenter_fixture.h"

namespace kestrava::testing {
namespace {

using ConnectionPresenterTest = PresenterTest;

TEST_F(ConnectionPresenterTest, FirstSaveWithoutIniAndWithoutProxyWritesAllButTheProxyPort) {
  FakeView& w = OpenConnection();
  EXPECT_EQ(w.Text("edICQServ"), std::string(kDefaultLoginServer));
  EXPECT_EQ(w.Text("edICQPort"), "5190");
  EXPECT_EQ(w.Selected("combTypeProxi"), 0);
  EXPECT_EQ(w.Text("combTypeProxi"), "NONE");
  EXPECT_EQ(w.Text("edProxyPort"), "");
  EXPECT_FALSE(w.Checked("cbUseProxy"));
  EXPECT_FALSE(w.Checked("cbProxyAuth"));

  // The window saved as it opens: the empty proxy port is left out, and
  // every key after it is written.
  w.Click("btSave");
  EXPECT_TRUE(scene.errorBoxes.empty());
  EXPECT_EQ(Ini(), "[ICQ]\r\nServer=" + std::string(kDefaultLoginServer) +
                       "\r\nPort=5190\r\nKeepAlive=0\r\n[Proxy]\r\nUseProxy=0\r\nProxyType=0\r\n"
                       "ProxyServer=\r\nUseProxyAuth=0\r\nProxyLogin=\r\nProxyPass=\r\n");
  EXPECT_EQ(Windows().Connection(), &w);

  // Opened again, the window shows what was saved, and the bot reads the
  // missing proxy port as its default.
  CloseWindows();
  FakeView& again = OpenConnection();
  EXPECT_EQ(again.Text("edICQPort"), "5190");
  EXPECT_EQ(again.Text("edProxyPort"), "");
  again.Click("btSave");
  EXPECT_TRUE(scene.errorBoxes.empty());
  BotSettings read;
  read.ProxyPort = -1;
  Store().ReadSettings(read);
  EXPECT_EQ(read.ProxyPort, kDefaultProxyPort);
}

TEST_F(ConnectionPresenterTest, SaveWritesTheSettingsInTheirOrderAndTouchesOnlyTheFile) {
  FakeView& w = OpenConnection();
  w.Type("edICQServ", AnsiText("вход.example"));
  w.Type("edICQPort", "443");
  w.Tick("cbKeepAlive", true);
  w.Tick("cbUseProxy", true);
  w.TypeInList("combTypeProxi", "socks5");
  w.Type("edProxyAdr", "proxy.example");
  w.Type("edProxyPort", "1080");
  w.Tick("cbProxyAuth", true);
  w.Type("edProxyLogin", "User");
  w.Type("edProxyPass", "Word");
  w.Click("btSave");

  EXPECT_TRUE(scene.errorBoxes.empty());
  EXPECT_EQ(Ini(),
            "[ICQ]\r\nServer=" + AnsiText("вход.example") +
                "\r\nPort=443\r\nKeepAlive=1\r\n[Proxy]\r\nUseProxy=1\r\nProxyType=3\r\n"
                "ProxyServer=proxy.example\r\nProxyPort=1080\r\nUseProxyAuth=1\r\nProxyLogin=" +
                Scrambled("User", SecretKind::ProxyLogin) +
                "\r\nProxyPass=" + Scrambled("Word", SecretKind::ProxyPassword) + "\r\n");
  // The bot takes the values at its next ReadSettings only.
  EXPECT_EQ(bot->CurrentSettings().Server, kDefaultLoginServer);
  EXPECT_EQ(Windows().Connection(), &w);
}

TEST_F(ConnectionPresenterTest, LoadingAndSavingUnchangedKeepsTheFileByteForByte) {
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

  FakeView& w = OpenConnection();
  EXPECT_EQ(w.Text("combTypeProxi"), "SOCKS4");
  EXPECT_EQ(w.Text("edProxyPass"), AnsiText("яяя пароль"));
  w.Click("btSave");
  EXPECT_TRUE(scene.errorBoxes.empty());
  EXPECT_EQ(Ini(), before);
}

TEST_F(ConnectionPresenterTest, ProxyKindIsSavedAsTheIndexOfTheTypedOrChosenItem) {
  struct Case {
    int chosen;         // item picked from the list, or -1
    const char* typed;  // text typed into the list's field, or null
    int stored;
  };
  const Case cases[] = {{4, nullptr, 4},     {1, nullptr, 1},      {-1, "https", 2},
                        {-1, " Socks4 ", 4}, {2, "not a kind", 2}, {-1, "", 0},
                        {1, "\xA0http\t", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    WriteIni("");
    FakeView& w = OpenConnection();
    if (c.chosen >= 0) w.Choose("combTypeProxi", c.chosen);
    if (c.typed != nullptr) w.TypeInList("combTypeProxi", c.typed);
    w.Click("btSave");
    EXPECT_EQ(Store().Profile().ReadInteger("Proxy", "ProxyType", -9), c.stored);
    CloseWindows();
  }
}

TEST_F(ConnectionPresenterTest, StoredProxyKindOutsideTheListShowsHttps) {
  for (const char* stored : {"7", "-1", "0x10"}) {
    SCOPED_TRACE(stored);
    Store().Profile().WriteString("Proxy", "ProxyType", stored);
    FakeView& w = OpenConnection();
    EXPECT_EQ(w.Selected("combTypeProxi"), 2);
    EXPECT_EQ(w.Text("combTypeProxi"), "HTTPS");
    CloseWindows();
  }
}

TEST_F(ConnectionPresenterTest, PortThatIsNoNumberStopsTheSaveAtItsKeyAndAnEmptyProxyPortDoesNot) {
  const std::string before =
      "[ICQ]\r\nServer=old\r\nPort=1\r\nKeepAlive=0\r\n[Proxy]\r\nUseProxy=0\r\nProxyType=0\r\n"
      "ProxyServer=oldproxy\r\nProxyPort=2\r\nUseProxyAuth=0\r\nProxyLogin=\r\nProxyPass=\r\n";
  const std::string stoppedAtPort =
      "[ICQ]\r\nServer=new\r\nPort=1\r\nKeepAlive=0\r\n[Proxy]\r\nUseProxy=0\r\nProxyType=0\r\n"
      "ProxyServer=oldproxy\r\nProxyPort=2\r\nUseProxyAuth=0\r\nProxyLogin=\r\nProxyPass=\r\n";
  const std::string stoppedAtProxyPort =
      "[ICQ]\r\nServer=new\r\nPort=5190\r\nKeepAlive=1\r\n[Proxy]\r\nUseProxy=1\r\nProxyType=1\r\n"
      "ProxyServer=newproxy\r\nProxyPort=2\r\nUseProxyAuth=0\r\nProxyLogin=\r\nProxyPass=\r\n";
  // An empty proxy port keeps the stored one; the keys after it are written.
  const std::string proxyPortKept =
      "[ICQ]\r\nServer=new\r\nPort=5190\r\nKeepAlive=1\r\n[Proxy]\r\nUseProxy=1\r\nProxyType=1\r\n"
      "ProxyServer=newproxy\r\nProxyPort=2\r\nUseProxyAuth=1\r\nProxyLogin=" +
      Scrambled("someone", SecretKind::ProxyLogin) + "\r\nProxyPass=\r\n";
  struct Case {
    const char* port;
    const char* proxyPort;
    const char* shown;  // the field in the error box, or null for none
    const std::string& after;
  };
  const Case cases[] = {
      {"51x90", "3128", "51x90", stoppedAtPort},
      {"", "3128", "", stoppedAtPort},
      {"", "", "", stoppedAtPort},
      {"5190", "abc", "abc", stoppedAtProxyPort},
      {"5190", "80 80", "80 80", stoppedAtProxyPort},
      {"5190", "4294967296", "4294967296", stoppedAtProxyPort},
      {"5190", "", nullptr, proxyPortKept},
      {"5190", "  ", nullptr, proxyPortKept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.port) + "/" + c.proxyPort);
    WriteIni(before);
    scene.errorBoxes.clear();
    FakeView& w = OpenConnection();
    w.Type("edICQServ", "new");
    w.Type("edICQPort", c.port);
    w.Tick("cbKeepAlive", true);
    w.Tick("cbUseProxy", true);
    w.Choose("combTypeProxi", 1);
    w.Type("edProxyAdr", "newproxy");
    w.Type("edProxyPort", c.proxyPort);
    w.Tick("cbProxyAuth", true);
    w.Type("edProxyLogin", "someone");
    w.Click("btSave");
    if (c.shown != nullptr) {
      EXPECT_EQ(scene.errorBoxes, std::vector<std::string>{"'" + std::string(c.shown) +
                                                           "' is not a valid integer value"});
    } else {
      EXPECT_TRUE(scene.errorBoxes.empty());
    }
    EXPECT_EQ(Ini(), c.after);
    EXPECT_EQ(Windows().Connection(), &w);
    CloseWindows();
  }
}

TEST_F(ConnectionPresenterTest, TextAfterALineBreakIsNotStored) {
  // A one-line field keeps the first line of pasted text; a line break in an
  // INI value would start a line of its own.
  FakeView& w = OpenConnection();
  w.Type("edICQServ", "host.example\r\n[ICQ]\r\nPort=1");
  w.Type("edProxyAdr", "proxy.example\nUseProxy=1");
  w.Type("edProxyLogin", std::string("name\0rest", 9));
  w.Click("btSave");
  EXPECT_TRUE(scene.errorBoxes.empty());
  SettingsStore store = Store();
  const ProfileFile& ini = store.Profile();
  EXPECT_EQ(ini.ReadString("ICQ", "Server", "?"), "host.example");
  EXPECT_EQ(ini.ReadString("ICQ", "Port", "?"), "5190");
  EXPECT_EQ(ini.ReadString("Proxy", "ProxyServer", "?"), "proxy.example");
  EXPECT_EQ(ini.ReadString("Proxy", "UseProxy", "?"), "0");
  EXPECT_EQ(store.ReadSecret("Proxy", "ProxyLogin", SecretKind::ProxyLogin), "name");
}

}  // namespace
}  // namespace kestrava::testing
