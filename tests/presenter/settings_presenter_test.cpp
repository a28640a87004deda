// What the settings window does, on a window of plain values: what it shows
// when opened, what Save writes (byte for byte) and when it writes nothing,
// the connect controls, Cancel, the pictures and the screen lines.
#include <filesystem>

#include "presenter/presenter_fixture.h"

namespace kestrava::testing {
namespace {

using SettingsPresenterTest = PresenterTest;

TEST_F(SettingsPresenterTest, OpeningShowsTheIniValuesAndThePictureOfTheConnectionState) {
  SettingsStore store = Store();
  ProfileFile& ini = store.Profile();
  ini.WriteString("ICQ", "UIN", "555000111");
  store.WriteSecret("ICQ", "Pass", SecretKind::IcqPassword, AnsiText("Пароль-1"));
  ini.WriteString("Control", "UINAnsv", "777");
  ini.WriteString("Control", "OwnerChange", "0");
  store.WriteSecret("Control", "PassChange", SecretKind::OwnerChangePassword, AnsiText("ключ"));
  ini.WriteString("Messages", "MessStatDown", "1");
  ini.WriteString("Messages", "toLogFile", "1");

  struct Case {
    bool online;
  };
  for (const Case c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.online);
    SetOnline(c.online);
    FakeView& w = OpenSettings();
    EXPECT_EQ(w.Text("edUIN"), "555000111");
    EXPECT_EQ(w.Text("edPass"), AnsiText("Пароль-1"));
    EXPECT_EQ(w.Text("edUINAnsv"), "777");
    EXPECT_FALSE(w.Checked("cbOwnerChange"));
    EXPECT_EQ(w.Text("edPassChange"), AnsiText("ключ"));
    EXPECT_TRUE(w.Checked("cbMessStatDown"));
    EXPECT_TRUE(w.Checked("cbLogFile"));
    EXPECT_FALSE(w.Checked("cbBotOnline"));
    EXPECT_FALSE(w.Checked("cbMessChangeUIN"));
    EXPECT_FALSE(w.Checked("cbUsePacketMetod"));
    EXPECT_EQ(w.Visible("imOnLine"), c.online);
    EXPECT_EQ(w.Visible("imOffLine"), !c.online);
    CloseWindows();
  }
}

TEST_F(SettingsPresenterTest, SaveWritesTheSettingsInTheirOrderAndHasTheBotReReadThem) {
  FakeView& w = OpenSettings();
  w.Type("edUIN", "123456789");
  w.Type("edPass", "Secret");
  w.Type("edUINAnsv", "424242");
  w.Tick("cbOwnerChange", true);
  w.Type("edPassChange", "Change");
  w.Tick("cbUsePacketMetod", true);
  w.Tick("cbBotOnline", true);
  w.Tick("cbMessChangeUIN", true);
  w.Click("btSave");

  EXPECT_TRUE(scene.errorBoxes.empty());
  EXPECT_EQ(Ini(),
            "[ICQ]\r\nUIN=123456789\r\nPass=" + Scrambled("Secret", SecretKind::IcqPassword) +
                "\r\n[Control]\r\nUINAnsv=424242\r\nOwnerChange=1\r\nPassChange=" +
                Scrambled("Change", SecretKind::OwnerChangePassword) +
                "\r\n[Messages]\r\nMessChangeUIN=1\r\nMessStatDown=0\r\nBotOnline=1\r\n"
                "toLogFile=0\r\nUsePacketMetod=1\r\n");
  // The bot re-read its settings; no login was started; the window stays.
  EXPECT_EQ(bot->CurrentSettings().UIN, 123456789);
  EXPECT_EQ(bot->CurrentSettings().Pass, "Secret");
  EXPECT_EQ(bot->CurrentSettings().UINAnsv, "424242");
  EXPECT_EQ(bot->CurrentSettings().PassChange, "Change");
  EXPECT_TRUE(bot->CurrentSettings().UsePacketMetod);
  EXPECT_EQ(client->signOns, 0);
  EXPECT_EQ(Windows().Settings(), &w);

  // With the owner-change switch off the password is still written.
  w.Tick("cbOwnerChange", false);
  w.Click("btSave");
  EXPECT_EQ(Store().ReadSecret("Control", "PassChange", SecretKind::OwnerChangePassword), "Change");
  EXPECT_EQ(Store().Profile().ReadString("Control", "OwnerChange", "?"), "0");
}

// The list of reply languages shows the language the replies are in: the
// stored one, else the host's; Save writes it once the key holds a
// language or another than the host's is chosen, so that an unchanged
// window keeps following the host.
TEST_F(SettingsPresenterTest, ReplyLanguageListShowsTheLanguageInForceAndSavesOnlyAChoice) {
  constexpr int kRu = static_cast<int>(Language::Russian);
  constexpr int kEn = static_cast<int>(Language::English);
  const struct {
    const char* host;    // named by OpenSettings
    const char* stored;  // "ReplyLanguage" before; null: missing
    int shown;           // the list's item on opening
    int chosen;          // the item chosen before Save; -1: left as shown
    const char* saved;   // "ReplyLanguage" after Save; null: still missing
  } cases[] = {
      {"russian", nullptr, kRu, -1, nullptr}, {"english", nullptr, kEn, -1, nullptr},
      {"russian", nullptr, kRu, kEn, "en"},   {"english", nullptr, kEn, kRu, "ru"},
      {"russian", "en", kEn, -1, "en"},       {"english", "ru", kRu, -1, "ru"},
      {"english", "ru", kRu, kEn, "en"},      {"russian", "de", kRu, -1, "de"},
      {"english", "de", kEn, kRu, "ru"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " / " + (c.stored ? c.stored : "(missing)"));
    std::filesystem::remove(Store().Path());
    Store().Profile().WriteString("ICQ", "UIN", "1");
    if (c.stored) Store().Profile().WriteString("Messages", "ReplyLanguage", c.stored);
    bot->OpenSettingsWindow("<language>" + std::string(c.host) + "</language>");
    FakeView& w = *Windows().Settings();
    EXPECT_EQ(w.Selected(kReplyLanguageList), c.shown);
    if (c.chosen >= 0) w.Choose(kReplyLanguageList, c.chosen);
    w.Click("btSave");
    EXPECT_EQ(Store().Profile().ReadString("Messages", "ReplyLanguage", "(missing)"),
              c.saved ? c.saved : "(missing)");
    // The bot replies in what the list showed when saved.
    EXPECT_EQ(static_cast<int>(bot->ReplyLanguage()), c.chosen >= 0 ? c.chosen : c.shown);
    CloseWindows();
  }
}

TEST_F(SettingsPresenterTest, SaveUndoesAnOwnerChangeMadeByMessageMeanwhile) {
  WriteIni("[ICQ]\r\nUIN=1\r\n[Control]\r\nUINAnsv=100\r\n");
  FakeView& w = OpenSettings();
  ASSERT_TRUE(Store().WriteOwner("200"));  // an owner change by message
  w.Click("btSave");
  EXPECT_EQ(Store().Profile().ReadString("Control", "UINAnsv", "?"), "100");
  EXPECT_EQ(bot->CurrentSettings().UINAnsv, "100");
}

TEST_F(SettingsPresenterTest, UinThatIsNoWholeNumberStopsTheSaveBeforeAnyWrite) {
  const std::string before = "[ICQ]\r\nUIN=1\r\n[Messages]\r\ntoLogFile=0\r\n";
  for (const char* uin : {"", "12ab", "2147483648", "99999999999999999999", "-"}) {
    SCOPED_TRACE(uin);
    WriteIni(before);
    bot->ReadSettings();  // UIN 1
    scene.errorBoxes.clear();
    FakeView& w = OpenSettings();
    w.Type("edUIN", uin);
    w.Type("edUINAnsv", "5");
    w.Tick("cbLogFile", true);
    // Changed behind the window's back: a re-read would take it.
    Store().Profile().WriteString("ICQ", "UIN", "42");
    const std::string changed = Ini();

    w.Click("btSave");
    EXPECT_EQ(scene.errorBoxes,
              std::vector<std::string>{"'" + std::string(uin) + "' is not a valid integer value"});
    EXPECT_EQ(Ini(), changed);
    EXPECT_EQ(bot->CurrentSettings().UIN, 1);  // not re-read
    EXPECT_FALSE(bot->CurrentSettings().toLogFile);
    EXPECT_EQ(Windows().Settings(), &w);
    CloseWindows();
  }
}

TEST_F(SettingsPresenterTest, UnwritableFileStopsTheSaveWithAMessage) {
  // The INI path is a folder: nothing can be written there.
  ASSERT_TRUE(std::filesystem::create_directory(Store().Path()));
  FakeView& w = OpenSettings();
  w.Type("edUIN", "12");
  w.Click("btSave");
  ASSERT_EQ(scene.errorBoxes.size(), 1u);
  EXPECT_EQ(scene.errorBoxes[0].rfind("Unable to write to ", 0), 0u) << scene.errorBoxes[0];
  EXPECT_EQ(bot->CurrentSettings().UIN, 0);  // not re-read
}

TEST_F(SettingsPresenterTest, ConnectControlsLogInWithTheSavedSettings) {
  Store().Profile().WriteString("ICQ", "UIN", "111");
  Store().Profile().WriteString("ICQ", "Server", "saved.example");
  FakeView& w = OpenSettings();
  w.Type("edUIN", "222");  // not saved
  int signOns = 0;
  for (const char* control : {"Button1", "imOnLine", "imOffLine"}) {
    SCOPED_TRACE(control);
    w.Click(control);
    EXPECT_EQ(client->signOns, ++signOns);
    EXPECT_EQ(client->uinAtSignOn, 111u);
    EXPECT_EQ(client->serverAtSignOn, "saved.example");
    EXPECT_EQ(w.Text("edUIN"), "222");
  }
  // Controls that are no button of the window's do nothing.
  w.Click("Label1");
  w.Click("mmMessage");
  EXPECT_EQ(client->signOns, signOns);
  EXPECT_EQ(Ini(), "[ICQ]\r\nUIN=111\r\nServer=saved.example\r\n");
}

TEST_F(SettingsPresenterTest, CancelClosesAfterItsDelayOnceAndWritesNothing) {
  WriteIni("[ICQ]\r\nUIN=7\r\n");
  FakeView& w = OpenSettings();
  w.Type("edUIN", "8");
  w.Tick("cbBotOnline", true);

  w.Click("btCancel");
  w.Click("btCancel");  // does not start the delay again
  EXPECT_EQ(scene.closeDelays, std::vector<int>{150});
  EXPECT_EQ(Windows().Settings(), &w);

  SettingsPresenter().CloseDelayElapsed();  // the delay has run out
  EXPECT_EQ(Windows().Settings(), nullptr);
  EXPECT_EQ(scene.events.back(), "closed fSettings");
  EXPECT_EQ(Ini(), "[ICQ]\r\nUIN=7\r\n");

  // A delay that could not be started lets the next click try again.
  scene.timersWork = false;
  FakeView& again = OpenSettings();
  again.Click("btCancel");
  again.Click("btCancel");
  EXPECT_EQ(scene.closeDelays, (std::vector<int>{150, 150, 150}));
}

TEST_F(SettingsPresenterTest, ScreenLinesAndConnectionChangesReachTheOpenWindowOnly) {
  SetOnline(true);
  FakeView& w = OpenSettings();
  bot->ShowLine(AnsiText("Управление передано UIN'у: 5"));
  const std::vector<std::string>& lines = w.Lines("mmMessage");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Receiving message");
  // "hh.nn.ss - " and the text.
  ASSERT_EQ(lines[1].size(), 11 + AnsiText("Управление передано UIN'у: 5").size());
  EXPECT_EQ(lines[1].substr(8), " - " + AnsiText("Управление передано UIN'у: 5"));

  bot->HandleConnectionFailed();  // the connection drops while the window is open
  EXPECT_FALSE(w.Visible("imOnLine"));
  EXPECT_TRUE(w.Visible("imOffLine"));
  client->signedOn = true;
  bot->HandleLogin();
  EXPECT_TRUE(w.Visible("imOnLine"));
  EXPECT_FALSE(w.Visible("imOffLine"));
  // Values other than 0 and 1 leave the pictures alone.
  SettingsPresenter().ShowConnectionState(3);
  EXPECT_TRUE(w.Visible("imOnLine"));
  EXPECT_FALSE(w.Visible("imOffLine"));

  // Once the window has closed, screen lines and states find no window.
  w.Close();
  EXPECT_FALSE(Windows().IsOpen());
  bot->ShowLine("after");
  bot->HandleConnectionFailed();
  EXPECT_EQ(scene.windowsMade, 1);
}

}  // namespace
}  // namespace kestrava::testing
