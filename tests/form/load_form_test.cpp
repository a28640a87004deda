// What the two windows show for an INI file, without a window: the window
// defaults for missing keys, the list item for a stored proxy kind the list
// does not have, and which list item a typed or chosen kind saves as.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/CodePage.h"
#include "support/peers.h"
#include "ui/form/SaveForm.h"
#include "ui/form/WindowDescription.h"

namespace kestrava {
namespace {

using testing::TempDir;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(LoadForm, MissingFileGivesTheWindowDefaults) {
  TempDir dir;
  const SettingsStore store = SettingsStore::InFolder(dir.Path());
  const SettingsFormValues s = LoadSettingsForm(store);
  for (const std::string* text : {&s.uin, &s.pass, &s.ownerUin, &s.passChange}) {
    EXPECT_EQ(*text, "");
  }
  for (bool flag : {s.ownerChange, s.messStatDown, s.botOnline, s.messChangeUin, s.logFile,
                    s.usePacketMetod}) {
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

TEST(LoadForm, StoredProxyKindOutsideTheListShowsTheUnknownItem) {
  struct Case {
    const char* stored;
    int shown;
  };
  const Case cases[] = {{"0", 0},  {"4", 4},     {"3", 3},     {"5", kUnknownProxyTypeItem},
                        {"7", kUnknownProxyTypeItem},  {"-1", kUnknownProxyTypeItem},
                        {"0x10", kUnknownProxyTypeItem}, {"abc", 0}};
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

TEST(LoadForm, LoadingAndSavingUnchangedKeepsTheFileByteForByte) {
  // Cyrillic texts and secrets (some of whose scrambled bytes a profile line
  // cannot hold as they are), every switch in both states, and a key of
  // neither window.
  TempDir dir;
  SettingsStore store = SettingsStore::InFolder(dir.Path());
  ProfileFile& ini = store.Profile();
  ini.WriteString("ICQ", "UIN", "555000111");
  store.WriteSecret("ICQ", "Pass", SecretKind::IcqPassword, AnsiText("Пароль-1"));
  ini.WriteString("ICQ", "Server", AnsiText("сервер.example"));
  ini.WriteString("ICQ", "Port", "5191");
  ini.WriteString("ICQ", "KeepAlive", "1");
  ini.WriteString("ICQ", "Other", "kept");
  ini.WriteString("Control", "UINAnsv", "777");
  ini.WriteString("Control", "OwnerChange", "0");
  store.WriteSecret("Control", "PassChange", SecretKind::OwnerChangePassword, AnsiText("ключ яя"));
  ini.WriteString("Messages", "MessChangeUIN", "0");
  ini.WriteString("Messages", "MessStatDown", "1");
  ini.WriteString("Messages", "BotOnline", "0");
  ini.WriteString("Messages", "toLogFile", "1");
  ini.WriteString("Messages", "UsePacketMetod", "1");
  ini.WriteString("Proxy", "UseProxy", "1");
  ini.WriteString("Proxy", "ProxyType", "4");
  ini.WriteString("Proxy", "ProxyServer", "10.0.0.1");
  ini.WriteString("Proxy", "ProxyPort", "1080");
  ini.WriteString("Proxy", "UseProxyAuth", "0");
  store.WriteSecret("Proxy", "ProxyLogin", SecretKind::ProxyLogin, AnsiText("Имя"));
  store.WriteSecret("Proxy", "ProxyPass", SecretKind::ProxyPassword, AnsiText("яяя пароль"));
  const std::string before = FileBytes(store.Path());

  const SettingsFormValues s = LoadSettingsForm(store);
  EXPECT_EQ(s.uin, "555000111");
  EXPECT_EQ(s.pass, AnsiText("Пароль-1"));
  EXPECT_EQ(s.passChange, AnsiText("ключ яя"));
  EXPECT_TRUE(s.messStatDown && s.logFile && s.usePacketMetod);
  EXPECT_FALSE(s.ownerChange || s.botOnline || s.messChangeUin);
  const ConnectionFormValues c = LoadConnectionForm(store);
  EXPECT_EQ(c.server, AnsiText("сервер.example"));
  EXPECT_EQ(c.port, "5191");
  EXPECT_EQ(c.proxyType, 4);
  EXPECT_EQ(c.proxyLogin, AnsiText("Имя"));
  EXPECT_EQ(c.proxyPass, AnsiText("яяя пароль"));

  EXPECT_TRUE(SaveSettingsForm(store, s).ok);
  EXPECT_TRUE(SaveConnectionForm(store, c).ok);
  EXPECT_EQ(FileBytes(store.Path()), before);
}

TEST(ProxyTypeIndex, TypedKindWinsOverTheSelectedItem) {
  struct Case {
    const char* typed;
    int selected;
    int saved;
  };
  const Case cases[] = {
      {"NONE", 3, 0},           {"socks5", 0, 3},       {" \tHttpS \r\n", 0, 2},
      {"SOCKS4", -1, 4},        {"sOcKs4", 4, 4},       {"not a kind", 2, 2},
      {"", 1, 1},               {"", -1, 0},            {"HTTP S", 4, 4},
      {"HTTPS5", 1, 1},         {"xyz", 5, 0},          {"xyz", -7, 0},
      {"\xA0HTTP\xA0", 0, 1},  // no-break spaces around it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " / " + std::to_string(c.selected));
    EXPECT_EQ(ProxyTypeIndex(c.typed, c.selected), c.saved);
  }
}

}  // namespace
}  // namespace kestrava
