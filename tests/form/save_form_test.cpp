// The two windows' saves, without a window: the keys in their order, the
// secrets scrambled, where a failing step stops the save, and the one-line
// cut of every text field. Checked against the INI file's exact bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "form/form_fixture.h"
#include "support/peers.h"
#include "ui/form/SaveForm.h"

namespace kestrava::testing {
namespace {

std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

TEST(SaveForm, WritesEachWindowsKeysInTheirOrderWithSecretsScrambled) {
  TempDir dir;
  const SettingsStore store = SettingsStore::InFolder(dir.Path());
  SaveOutcome outcome = SaveSettingsForm(store, SomeSettings());
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.errorText, "");
  const std::string settingsPart =
      "[ICQ]\r\nUIN=123456789\r\nPass=" + Scrambled("Secret", SecretKind::IcqPassword) +
      "\r\n[Control]\r\nUINAnsv=424242\r\nOwnerChange=1\r\nPassChange=" +
      Scrambled("Change", SecretKind::OwnerChangePassword) +
      "\r\n[Messages]\r\nMessChangeUIN=1\r\nMessStatDown=0\r\nBotOnline=1\r\n"
      "toLogFile=0\r\nUsePacketMetod=1\r\n";
  EXPECT_EQ(FileBytes(store.Path()), settingsPart);

  // The connection window adds its keys to "ICQ" and its own section, and
  // leaves the settings window's keys as they are.
  outcome = SaveConnectionForm(store, SomeConnection());
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(FileBytes(store.Path()),
            "[ICQ]\r\nUIN=123456789\r\nPass=" + Scrambled("Secret", SecretKind::IcqPassword) +
                "\r\nServer=" + AnsiText("вход.example") +
                "\r\nPort=443\r\nKeepAlive=1\r\n[Control]\r\nUINAnsv=424242\r\nOwnerChange=1\r\n"
                "PassChange=" +
                Scrambled("Change", SecretKind::OwnerChangePassword) +
                "\r\n[Messages]\r\nMessChangeUIN=1\r\nMessStatDown=0\r\nBotOnline=1\r\n"
                "toLogFile=0\r\nUsePacketMetod=1\r\n[Proxy]\r\nUseProxy=1\r\nProxyType=3\r\n"
                "ProxyServer=proxy.example\r\nProxyPort=1080\r\nUseProxyAuth=1\r\nProxyLogin=" +
                Scrambled("User", SecretKind::ProxyLogin) +
                "\r\nProxyPass=" + Scrambled("Word", SecretKind::ProxyPassword) + "\r\n");
}

TEST(SaveForm, ReplyLanguageComesLastAndOnlyWhenTheWindowGivesOne) {
  TempDir dir;
  SettingsStore store = SettingsStore::InFolder(dir.Path());
  SettingsFormValues values = SomeSettings();
  values.replyLanguage = Language::English;
  ASSERT_TRUE(SaveSettingsForm(store, values).ok);
  EXPECT_TRUE(FileBytes(store.Path()).ends_with("UsePacketMetod=1\r\nReplyLanguage=en\r\n"));
  values.replyLanguage = Language::Russian;
  ASSERT_TRUE(SaveSettingsForm(store, values).ok);
  EXPECT_TRUE(FileBytes(store.Path()).ends_with("UsePacketMetod=1\r\nReplyLanguage=ru\r\n"));
  // None given: the key keeps what it holds.
  values.replyLanguage.reset();
  ASSERT_TRUE(store.Profile().WriteString("Messages", "ReplyLanguage", "xx"));
  ASSERT_TRUE(SaveSettingsForm(store, values).ok);
  EXPECT_TRUE(FileBytes(store.Path()).ends_with("UsePacketMetod=1\r\nReplyLanguage=xx\r\n"));
}

TEST(SaveForm, NumberThatDoesNotConvertStopsTheSaveAtItsKey) {
  const std::string upToKeepAlive =
      "[ICQ]\r\nServer=" + AnsiText("вход.example") + "\r\nPort=443\r\nKeepAlive=1\r\n";
  struct Case {
    const char* port;
    const char* proxyPort;
    std::string written;  // the file after the save, from no file
    std::string shown;
  };
  const Case cases[] = {
      // A bad "Port" leaves only "Server".
      {"51x90", "1080", "[ICQ]\r\nServer=" + AnsiText("вход.example") + "\r\n",
       "'51x90' is not a valid integer value"},
      {"", "1080", "[ICQ]\r\nServer=" + AnsiText("вход.example") + "\r\n",
       "'' is not a valid integer value"},
      // A bad "ProxyPort" leaves the six keys before it.
      {"443", "abc",
       upToKeepAlive + "[Proxy]\r\nUseProxy=1\r\nProxyType=3\r\nProxyServer=proxy.example\r\n",
       "'abc' is not a valid integer value"},
      {"443", " 80 x",
       upToKeepAlive + "[Proxy]\r\nUseProxy=1\r\nProxyType=3\r\nProxyServer=proxy.example\r\n",
       "' 80 x' is not a valid integer value"},
      {"443", "4294967296",
       upToKeepAlive + "[Proxy]\r\nUseProxy=1\r\nProxyType=3\r\nProxyServer=proxy.example\r\n",
       "'4294967296' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    TempDir dir;
    const SettingsStore store = SettingsStore::InFolder(dir.Path());
    ConnectionFormValues v = SomeConnection();
    v.port = c.port;
    v.proxyPort = c.proxyPort;
    const SaveOutcome outcome = SaveConnectionForm(store, v);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.errorText, c.shown);
    EXPECT_EQ(FileBytes(store.Path()), c.written);
  }

  // "UIN" is the settings window's first key: a bad one writes nothing, and
  // the file keeps every old value.
  for (const std::string& uin : {std::string(), std::string("12ab"), std::string("2147483648"),
                                 std::string("-"), AnsiText("двенадцать")}) {
    SCOPED_TRACE(uin);
    TempDir dir;
    SettingsStore store = SettingsStore::InFolder(dir.Path());
    store.Profile().WriteString("ICQ", "UIN", "1");
    const std::string before = FileBytes(store.Path());
    SettingsFormValues v = SomeSettings();
    v.uin = uin;
    const SaveOutcome outcome = SaveSettingsForm(store, v);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.errorText, "'" + uin + "' is not a valid integer value");
    EXPECT_EQ(FileBytes(store.Path()), before);
  }
}

TEST(SaveForm, EmptyProxyPortIsSkippedAndTheSaveGoesOn) {
  // Every key but "ProxyPort" is written in its order; the stored proxy port
  // stays, and with none stored the file holds none.
  const std::string stored = "[Proxy]\r\nProxyPort=3128\r\n";
  const std::string proxyKeys = "UseProxy=0\r\nProxyType=3\r\nProxyServer=proxy.example\r\n";
  const std::string proxyLogin =
      "UseProxyAuth=1\r\nProxyLogin=" + Scrambled("User", SecretKind::ProxyLogin) +
      "\r\nProxyPass=" + Scrambled("Word", SecretKind::ProxyPassword) + "\r\n";
  const std::string icqKeys =
      "[ICQ]\r\nServer=" + AnsiText("вход.example") + "\r\nPort=443\r\nKeepAlive=1\r\n";
  for (const std::string& field : {std::string(), std::string("   "), std::string("\r\n1080")}) {
    SCOPED_TRACE("'" + field + "'");
    for (const bool withStored : {false, true}) {
      TempDir dir;
      SettingsStore store = SettingsStore::InFolder(dir.Path());
      if (withStored) store.Profile().WriteString("Proxy", "ProxyPort", "3128");
      ConnectionFormValues v = SomeConnection();
      v.useProxy = false;
      v.proxyPort = field;
      const SaveOutcome outcome = SaveConnectionForm(store, v);
      EXPECT_TRUE(outcome.ok);
      EXPECT_EQ(outcome.errorText, "");
      EXPECT_EQ(FileBytes(store.Path()), withStored
                                             ? stored + proxyKeys + proxyLogin + icqKeys
                                             : icqKeys + "[Proxy]\r\n" + proxyKeys + proxyLogin);
    }
  }
}

TEST(SaveForm, UnwritableFileStopsAtTheFirstWriteAndNamesThePathAndTheReason) {
  // In a folder of a Cyrillic name (the box names the path in the window's
  // code page): an INI path that is a folder, and an INI in a folder that
  // does not exist, where the system says why.
  struct Case {
    const char* name;
    bool pathIsAFolder;
    std::string reason;
  };
  for (const Case& c : {Case{"a folder", true, "it is not a file that can be read"},
                        Case{"no folder", false, std::strerror(ENOENT)}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = dir.Path() + "/папка";
    const SettingsStore store = SettingsStore::InFolder(folder);
    if (c.pathIsAFolder) {
      ASSERT_TRUE(std::filesystem::create_directories(Utf8Path(store.Path())));
    }
    const std::string shown = "Unable to write to " + AnsiText(store.Path()) + ": " + c.reason;

    SaveOutcome outcome = SaveSettingsForm(store, SomeSettings());
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.errorText, shown);
    outcome = SaveConnectionForm(store, SomeConnection());
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.errorText, shown);
  }
}

TEST(SaveForm, EveryTextFieldIsStoredUpToItsFirstLineBreakOrZero) {
  // A field that holds more than one line (pasted text) saves exactly as
  // its first line would, numbers and secrets included.
  for (const std::string& cut :
       {std::string("\r\n"), std::string("\n"), std::string("\r"), std::string(1, '\0')}) {
    SCOPED_TRACE(static_cast<int>(cut[0]));
    TempDir clean;
    TempDir pasted;
    const SettingsStore cleanStore = SettingsStore::InFolder(clean.Path());
    const SettingsStore pastedStore = SettingsStore::InFolder(pasted.Path());

    SettingsFormValues settings = SomeSettings();
    ConnectionFormValues connection = SomeConnection();
    ASSERT_TRUE(SaveSettingsForm(cleanStore, settings).ok);
    ASSERT_TRUE(SaveConnectionForm(cleanStore, connection).ok);

    for (std::string* field :
         {&settings.uin, &settings.pass, &settings.ownerUin, &settings.passChange}) {
      *field += cut + "[ICQ]" + cut + "UIN=1";
    }
    for (std::string* field :
         {&connection.server, &connection.port, &connection.proxyServer, &connection.proxyPort,
          &connection.proxyLogin, &connection.proxyPass}) {
      *field += cut + "UseProxy=0";
    }
    EXPECT_TRUE(SaveSettingsForm(pastedStore, settings).ok);
    EXPECT_TRUE(SaveConnectionForm(pastedStore, connection).ok);
    EXPECT_EQ(FileBytes(pastedStore.Path()), FileBytes(cleanStore.Path()));
  }

  struct Case {
    std::string_view text;
    std::string_view firstLine;
  };
  using namespace std::string_view_literals;
  for (const Case& c : {Case{"", ""}, Case{"one", "one"}, Case{"\r\nx", ""}, Case{"a\nb\rc", "a"},
                        Case{"a\0b"sv, "a"}, Case{"\xC0\xE1\n", "\xC0\xE1"}}) {
    EXPECT_EQ(OneLine(c.text), c.firstLine);
  }
}

}  // namespace
}  // namespace kestrava::testing
