// The language of the bot's texts to its owner: the host's language as it
// answers "GetLanguage" at attach (or names it when it opens the settings),
// overruled by the setting "ReplyLanguage"; every reply in English; the log
// in Russian whatever the language.
#include <algorithm>
#include <filesystem>

#include "bot_fixture.h"

namespace kestrava::testing {
namespace {

// The fixture tells the languages apart only through a reply: the empty list's answer differs
// between them, so one "list 1" is enough to read which language the bot chose.
class ReplyLanguageTest : public BotTest {
 protected:
  // The host answers "GetLanguage" with `name` from now on.
  void HostSpeaks(std::string_view name) { host.scripted[{"GetLanguage", ""}] = std::string(name); }
  // What the owner gets for "list 1" (the empty list).
  std::string EmptyListReply() {
    // Each probe starts a new minute and clears what was sent, so probes in a loop do not add up
    // against the replies allowed per minute, and back() is this command's own answer.
    NextMinute();
    client->sent.clear();
    Owner("list 1");
    // An empty string when nothing was sent, so a missing reply fails the comparison instead of
    // reading past the end.
    return client->sent.empty() ? std::string() : client->sent.back().text;
  }
};

// The three names "russian", "ukrainian" and "belarusian" give the Russian reply and any other
// answer gives English, unless a setting of "ru" or "en" in either case overrules it.
TEST_F(ReplyLanguageTest, TheHostsLanguageDecidesWhileTheSettingIsMissing) {
  const struct {
    const char* hostAnswer;
    const char* setting;  // "ReplyLanguage"; null: no such key
    const char* reply;    // to "list 1"
  } cases[] = {
      {"", nullptr, "Список пуст"},  // a host that does not know the action
      {"russian", nullptr, "Список пуст"},
      {"ukrainian", nullptr, "Список пуст"},
      {"belarusian", nullptr, "Список пуст"},
      {"english", nullptr, "The list is empty"},
      {"german", nullptr, "The list is empty"},
      {"Russian", nullptr, "The list is empty"},  // names compare exactly
      {"english", "ru", "Список пуст"},
      {"russian", "en", "The list is empty"},
      {"", "EN", "The list is empty"},
      {"english", "de", "The list is empty"},  // no language: the host's decides
      {"russian", "", "Список пуст"},
  };
  // Each case deletes the INI file first, so a "ReplyLanguage" written by the previous case never
  // leaks into this one; Online() then runs with the host's answer and the key already in place.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hostAnswer) + " / " + (c.setting ? c.setting : "(missing)"));
    HostSpeaks(c.hostAnswer);
    std::filesystem::remove(bot.Settings().Path());
    // A null setting writes no key at all, which differs from an empty value only in the file;
    // both leave the choice to the host, as the last case shows.
    if (c.setting != nullptr) {
      ASSERT_TRUE(bot.Settings().Profile().WriteString("Messages", "ReplyLanguage", c.setting));
    }
    Online();
    EXPECT_EQ(EmptyListReply(), A(c.reply));
  }
}

// The host answers "english", and every command and host event below must answer in English only.
TEST_F(ReplyLanguageTest, EveryReplyToACommandComesInEnglish) {
  HostSpeaks("english");
  // Downloads 10 to 16 carry states 0 to 6 and a URL ending in their state, with no sizes or
  // times.
  for (int state = 0; state <= 6; ++state)
    host.downloads.push_back(
        {std::to_string(10 + state), state, "http://h/" + std::to_string(state)});
  // Download 20 has sizes and times: 524288 of 1048576 reads as "50% from 1 048 576", 65 as
  // "00:1:5" (one minute five seconds) and 3725 as "1:2:5" (one hour, two minutes, five seconds).
  host.downloads.push_back({"20", 2, "http://h/big.iso", "1048576", "524288", "65", "3725"});
  Online();
  SetSwitch("Messages", "MessStatDown", true);
  const std::string big =
      "ID= 20\rStatus Downloaded\rUrl http://h/big.iso\rSize  50% from 1 048 576\r"
      "Time 00:1:5\rTimeLeft 1:2:5\r";
  // The URL suffix is id - 10, the state number; the missing sizes and times read "unknown" and
  // zeros, and state 1 has an empty status name, as listed(11, "") in the "list 9" row shows.
  const auto listed = [](int id, std::string_view state) {
    return "ID= " + std::to_string(id) + "\rStatus " + std::string(state) + "\rUrl http://h/" +
           std::to_string(id - 10) + "\rSize  unknown\rTime 00:00:0\rTimeLeft 00:00:0\r";
  };
  const struct {
    const char* command;  // from the owner; or a host event "event:NAME DATA"
    std::vector<std::string> replies;
  } cases[] = {
      {"list 1", {"The list is empty"}},
      {"list 3", {listed(10, "Paused")}},
      {"list 0", {listed(13, "Downloading")}},
      {"list 4", {listed(14, "Download error")}},
      {"list 2", {listed(12, "Downloaded"), big}},
      {"list 9",
       {listed(10, "Paused"), listed(11, ""), listed(12, "Downloaded"), listed(13, "Downloading"),
        listed(14, "Download error"), listed(15, "Server error"), listed(16, "Queued"), big}},
      {"speed 1", {"Speed changed to maximum"}},
      {"speed 2", {"Speed changed to medium"}},
      {"speed 3", {"Speed changed to low"}},
      {"speed 4", {"Speed changed to automatic"}},
      {"speed 5", {"Speed changed to adjustable"}},
      {"PacketOFF", {"Normal mode of sending messages switched on"}},
      {"event:dm_download_state 17 0", {"ID=17  Paused"}},
      {"event:dm_download_state 17 2", {"ID=17  Downloaded"}},
      {"event:dm_download_state 17 3", {"ID=17  Downloading"}},
      {"event:dm_download_state 17 4", {"ID=17  Download error"}},
      {"event:dm_download_state 17 5", {"ID=17  Server error"}},
      {"event:dm_download_state 17 6", {"ID=17  Queued"}},
      {"event:dm_download_added 18", {"Download added ID=18"}},
  };
  // Each case starts a new minute and clears what was sent, so its replies are compared alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    NextMinute();
    client->sent.clear();
    const std::string_view command = c.command;
    // The text after "event:" is split at its first blank: "dm_download_state 17 0" becomes the
    // event "dm_download_state" with the data "17 0".
    if (command.starts_with("event:")) {
      const std::string_view event = command.substr(6);
      const std::size_t blank = event.find(' ');
      bot.DispatchHostEvent(event.substr(0, blank), event.substr(blank + 1));
    } else {
      Owner(command);
    }
    EXPECT_EQ(client->Texts(), c.replies);
  }
}

TEST_F(ReplyLanguageTest, HelpGreetingOwnerChangeAndAuthorizationRequestInEnglish) {
  HostSpeaks("english");
  // The switches and the secret are set between Attach() and "plugin_start", so the greeting is
  // the first thing sent once the login completes.
  Attach();
  SetSwitch("Messages", "BotOnline", true);
  SetSwitch("Messages", "MessChangeUIN", true);
  SetSwitch("Control", "OwnerChange", true);
  SetSecret("Control", "PassChange", SecretKind::OwnerChangePassword, "pw");
  bot.DispatchHostEvent("plugin_start", "");
  client->CompleteLogin();
  EXPECT_EQ(client->Texts(), std::vector<std::string>{"ZA-Dod switched on"});

  client->sent.clear();
  Owner("help");
  ASSERT_EQ(client->sent.size(), 1u);
  const std::string& help = client->sent[0].text;
  // rfind at position 0 is a prefix test: the help must begin with the command list, then its
  // single line feed.
  EXPECT_EQ(
      help.rfind("Supported commands  (LIST,ADDURL,STARTURL,START,STOP,STARTALL,STOPALL,"
                 "SPEED,SHUTDOWN,PASS=,DISKSPACE,HELP,PacketON,PacketOFF)\r\nLIST <parameter>",
                 0),
      0u);
  EXPECT_TRUE(help.ends_with("\rHELP - this help"));
  // One line feed, after the command list, and 16 carriage returns make the 17 lines.
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 1);
  EXPECT_EQ(std::count(help.begin(), help.end(), '\r'), 16);  // 17 lines, as in Russian
  // No character is zero or, where char is signed, above 127.
  EXPECT_TRUE(std::all_of(help.begin(), help.end(), [](char ch) { return ch > 0; }));

  // The owner asked for authorization: the reason in English.
  client->OnBuddyRefused(std::string(kOwner));
  ASSERT_EQ(client->authRequests.size(), 1u);
  EXPECT_EQ(client->authRequests[0].text,
            "Hello! This is your Kestrava bot. Please authorize me: then I will see your status "
            "and can accept direct connections from your client.");

  // Two tries give three messages: the wrong-password notice, then the handover told to the old
  // owner 424242 and to the new one 555.
  client->sent.clear();
  bot.HandleMessage("pass=wrong", "555");
  bot.HandleMessage("pass=pw", "555");
  ASSERT_EQ(client->sent.size(), 3u);
  EXPECT_EQ(client->sent[0].text, "Wrong owner-change password from UIN: 555");
  EXPECT_EQ(client->sent[1].uin, 424242u);
  EXPECT_EQ(client->sent[1].text, "Control handed over to UIN: 555");
  EXPECT_EQ(client->sent[2].uin, 555u);
  EXPECT_EQ(client->sent[2].text, "You received control of the bot from: 424242");
}

// With the host speaking English, the replies switch language while the log and the settings
// window keep the Russian texts.
TEST_F(ReplyLanguageTest, LogTextsAndScreenLinesStayInRussian) {
  HostSpeaks("english");
  Online();  // toLogFile on
  windows->open = true;
  SetSwitch("Control", "OwnerChange", true);
  SetSecret("Control", "PassChange", SecretKind::OwnerChangePassword, "pw");
  Owner("PacketON");
  EXPECT_TRUE(LogHas(A("Включен пакетный режим отправки сообщений")));
  // The mode switch's confirmation waits in the packet buffer with its "\r\r" separator until this
  // tick sends it.
  bot.DispatchHostEvent("dm_timer_5", "");  // sends the packet
  EXPECT_EQ(client->Texts(),
            std::vector<std::string>{"Packet mode of sending messages switched on\r\r"});
  bot.HandleMessage("pass=pw", "555");
  // The first 11 characters of the window's line come before the text itself.
  EXPECT_EQ(windows->lines.back().substr(11), A("Управление передано UIN'у: 555"));
}

// An empty parameter keeps the host's answer, "russian" and "belarusian" give Russian, another
// full name gives English, and a missing or empty name gives Russian.
TEST_F(ReplyLanguageTest, OpeningTheSettingsNamesTheHostsLanguage) {
  HostSpeaks("english");
  Online();
  const struct {
    const char* parameter;  // OpenSettings' parameter
    Language window;        // and so the language of the replies
  } cases[] = {
      {"", Language::English},  // no name: the language the host answered
      {"<language>russian</language>", Language::Russian},
      {"<language>english", Language::Russian},  // no closing tag: nothing named
      {"<x>1</x><language>german</language>", Language::English},
      {"<language>belarusian</language>", Language::Russian},
      {"<language></language>", Language::Russian},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameter);
    // Closing the window first lets each call open it again and record its language in opened.
    windows->open = false;
    bot.OpenSettingsWindow(c.parameter);
    EXPECT_EQ(windows->opened.back(), c.window);
    EXPECT_EQ(EmptyListReply(),
              c.window == Language::English ? "The list is empty" : A("Список пуст"));
  }
}

}  // namespace
}  // namespace kestrava::testing
