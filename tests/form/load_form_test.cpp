// What the two windows show for an INI file, without a window: the window
// defaults for missing keys, the list item for a stored proxy kind the list
// does not have, and which list item a typed or chosen kind saves as.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "form/form_fixture.h"
#include "support/peers.h"
#include "ui/form/SaveForm.h"
#include "ui/form/WindowDescription.h"

namespace kestrava::testing {
namespace {

TEST(LoadForm, MissingFileGivesTheWindowDefaults) {
  TempDir dir;
  const SettingsStore store = SettingsStore::InFolder(dir.Path());
  const SettingsFormValues s = LoadSettingsForm(store);
  for (const std::string* text : {&s.uin, &s.pass, &s.ownerUin, &s.passChange}) {
    EXPECT_EQ(*text, "");
  }
  for (bool flag :
       {s.ownerChange, s.messStatDown, s.botOnline, s.messChangeUin, s.logFile, s.usePacketMetod}) {
    EXPECT_FALSE(flag);
  }

  const ConnectionFormValues c = LoadConnectionForm(store);
  EXPECT_EQ(c.server, kDefaultLoginServer);
  EXPECT_EQ(c.port, "5190");
  EXPECT_EQ(c.proxyType, 0);
  // The proxy port field is empty, unlike the plug-in's default of 80.
  for (const std::string* text : {&c.proxyServer, &c.proxyPort, &c.proxyLogin, &c.proxyPass}) {
    EXPECT_EQ(*text, "");
  }
  for (bool flag : {c.keepAlive, c.useProxy, c.proxyAuth}) EXPECT_FALSE(flag);
  EXPECT_FALSE(std::ifstream(store.Path()).good()) << "loading creates no file";
}

TEST(LoadForm, ReplyLanguageIsALanguageOnlyWhenTheKeyNamesOne) {
  TempDir dir;
  SettingsStore store = SettingsStore::InFolder(dir.Path());
  EXPECT_EQ(LoadSettingsForm(store).replyLanguage, std::nullopt) << "no file";
  const struct {
    const char* stored;
    std::optional<Language> shown;
  } cases[] = {
      {"ru", Language::Russian}, {"en", Language::English}, {"En", Language::English},
      {"", std::nullopt},        {"de", std::nullopt},      {"english", std::nullopt},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store.Profile().WriteString("Messages", "ReplyLanguage", c.stored));
    EXPECT_EQ(LoadSettingsForm(store).replyLanguage, c.shown) << c.stored;
  }
}

TEST(LoadForm, StoredProxyKindOutsideTheListShowsTheUnknownItem) {
  struct Case {
    const char* stored;
    int shown;
  };
  const Case cases[] = {{"0", 0},
                        {"4", 4},
                        {"3", 3},
                        {"5", kUnknownProxyTypeItem},
                        {"7", kUnknownProxyTypeItem},
                        {"-1", kUnknownProxyTypeItem},
                        {"0x10", kUnknownProxyTypeItem},
                        {"abc", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TempDir dir;
    SettingsStore store = SettingsStore::InFolder(dir.Path());
    store.Profile().WriteString("Proxy", "ProxyType", c.stored);
    EXPECT_EQ(LoadConnectionForm(store).proxyType, c.shown);
  }
  EXPECT_EQ(ConnectionWindowDescription().Find("combTypeProxi")->items[kUnknownProxyTypeItem],
            "HTTPS");
}

TEST(LoadForm, ShowsWhatWasSavedAndSavesItBackUnchanged) {
  // Cyrillic texts and secrets (some of whose scrambled bytes a profile line
  // cannot hold as they are), every switch in both states, a key of neither
  // window kept as it is.
  TempDir dir;
  SettingsStore store = SettingsStore::InFolder(dir.Path());
  store.Profile().WriteString("ICQ", "Other", "kept");
  SettingsFormValues settings = SomeSettings();
  settings.pass = AnsiText("Пароль-1 яя");
  settings.passChange = AnsiText("ключ\"");
  settings.ownerChange = false;
  settings.logFile = true;
  ConnectionFormValues connection = SomeConnection();
  connection.proxyType = 4;
  connection.proxyAuth = false;
  connection.proxyLogin = AnsiText("Имя");
  connection.proxyPass = AnsiText("яяя пароль ");
  ASSERT_TRUE(SaveSettingsForm(store, settings).ok);
  ASSERT_TRUE(SaveConnectionForm(store, connection).ok);
  const std::string saved = FileBytes(store.Path());

  const SettingsFormValues loadedSettings = LoadSettingsForm(store);
  const ConnectionFormValues loadedConnection = LoadConnectionForm(store);
  EXPECT_EQ(loadedSettings, settings);
  EXPECT_EQ(loadedConnection, connection);
  EXPECT_TRUE(SaveSettingsForm(store, loadedSettings).ok);
  EXPECT_TRUE(SaveConnectionForm(store, loadedConnection).ok);
  EXPECT_EQ(FileBytes(store.Path()), saved);
  EXPECT_EQ(store.Profile().ReadString("ICQ", "Other", "?"), "kept");
}

TEST(ProxyTypeIndex, TypedKindWinsOverTheSelectedItem) {
  struct Case {
    const char* typed;
    int selected;
    int saved;
  };
  const Case cases[] = {
      {"NONE", 3, 0},
      {"socks5", 0, 3},
      {" \tHttpS \r\n", 0, 2},
      {"SOCKS4", -1, 4},
      {"sOcKs4", 4, 4},
      {"not a kind", 2, 2},
      {"", 1, 1},
      {"", -1, 0},
      {"HTTP S", 4, 4},
      {"HTTPS5", 1, 1},
      {"xyz", 5, 0},
      {"xyz", -7, 0},
      {"\xA0HTTP\xA0", 0, 1},  // no-break spaces around it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " / " + std::to_string(c.selected));
    EXPECT_EQ(ProxyTypeIndex(c.typed, c.selected), c.saved);
  }
}

}  // namespace
}  // namespace kestrava::testing
