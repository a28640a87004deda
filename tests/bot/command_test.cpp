// The owner's command language: keyword order, the 15-character head,
// arguments, list replies, the owner change and the masking of its password.
#include "bot_fixture.h"

namespace kestrava::testing {
namespace {

using Commands = BotTest;

// Each message goes through Owner() on its own, and the host actions it produced, as
// host.Commands() reports them, must equal the row's list; an empty list means the message is
// ignored. The speed rows show the mapping: the number typed minus one is sent, so 1 gives 0 and 5
// gives 4, while 0, 7, a letter or no number sends nothing.
TEST_F(Commands, KeywordsMapToHostActionsInTableOrder) {
  // With state messages off, host actions are the only output of these commands, which is why the
  // last check can demand that nothing at all was sent.
  Online();  // state messages off
  struct Case {
    const char* message;
    std::vector<HostAction> actions;
  };
  // Rows worth tracing: 'startall' and 'STOPALL now' match regardless of case and trailing text;
  // 'starturl' drops the blanks around the address and sets start to 1, while 'addurl' sets it to
  // 0 and keeps the text before a referer tag inside the url element, trailing blank included; in
  // '0123456789shutdown' the keyword fills characters 11 to 18, past the 15-character head, so
  // nothing runs.
  const Case cases[] = {
      {"startall", {{"StartAll", ""}}},
      {"STOPALL now", {{"StopAll", ""}}},
      {"start 12 15", {{"StartDownloads", "12 15"}}},
      {"Stop 7", {{"StopDownloads", "7"}}},
      {"start", {{"StartDownloads", ""}}},
      {"starturl  http://h/a.zip ",
       {{"AddingURL", "<url>http://h/a.zip</url><start>1</start><hidden>1</hidden>"}}},
      {"addurl http://h/B.zip <referer>r</referer>",
       {{"AddingURL",
         "<url>http://h/B.zip </url><referer>r</referer><start>0</start><hidden>1</hidden>"}}},
      {"addurl", {{"AddingURL", "<url></url><start>0</start><hidden>1</hidden>"}}},
      {"speed 1", {{"ChangeSpeed", "0"}}},
      {"SPEED 5", {{"ChangeSpeed", "4"}}},
      {"speed 0", {}},
      {"speed", {}},
      {"speed x", {}},
      {"speed 7", {}},
      {"shutdown", {{"ShutDown", ""}}},
      {"please shutdown", {{"ShutDown", ""}}},
      {"hello there", {}},
      {"0123456789shutdown", {}},  // begins inside the head, ends after it
      {"stopall", {{"StopAll", ""}}},
  };
  for (const Case& c : cases) {
    // Clearing the recorded actions before every row means each comparison sees only that row's
    // actions; the message is streamed into the failure text to name the row.
    host.actions.clear();
    Owner(c.message);
    EXPECT_EQ(host.Commands(), c.actions) << c.message;
  }
  EXPECT_TRUE(client->sent.empty()) << "these commands answer nothing";
}

// The rules the table above leaves open: the argument starts one character
// after the keyword's first occurrence, whatever that character is (right
// after it for "starturl") and keeps its letter case; the head holds 15
// characters; the first command of the order wins wherever it stands.
TEST_F(Commands, SeparatorsFirstOccurrenceHeadAndOrder) {
  Online();
  struct Case {
    const char* message;
    std::vector<HostAction> actions;
  };
  // Traces: in 'speed-3' the dash is skipped and 3 becomes code 2, while in 'speed3x' the code is
  // read from 'x' and nothing is sent; 'start startall', 'shutdown start' and 'speed 2 stopall'
  // show that the order of the checks picks the command, not its place in the message; in
  // '0123456789astopall' the 's' is the 12th character, so 'stop' ends on the 15th and fits while
  // 'stopall' does not, and the argument starting at the 17th character is 'll'.
  const Case cases[] = {
      {"start,12", {{"StartDownloads", "12"}}},
      {"stop:7 8", {{"StopDownloads", "7 8"}}},
      {"speed-3", {{"ChangeSpeed", "2"}}},
      {"speed3x", {}},  // "3" is the separator, "x" the code
      {"starturlhttp://h/c",
       {{"AddingURL", "<url>http://h/c</url><start>1</start><hidden>1</hidden>"}}},
      {"addurl\thttp://h/D",
       {{"AddingURL", "<url>http://h/D</url><start>0</start><hidden>1</hidden>"}}},
      {"StartURL HTTP://H/E",
       {{"AddingURL", "<url>HTTP://H/E</url><start>1</start><hidden>1</hidden>"}}},
      {"xstop 1 stop 2", {{"StopDownloads", "1 stop 2"}}},
      {"start startall", {{"StartAll", ""}}},
      {"shutdown start", {{"StartDownloads", ""}}},
      {"speed 2 stopall", {{"StopAll", ""}}},
      {"0123456789astopall", {{"StopDownloads", "ll"}}},  // "stopall" ends past the head
      {"01234567890stop", {{"StopDownloads", ""}}},       // "stop" ends on the 15th character
      {"012345678901stop", {}},
  };
  for (const Case& c : cases) {
    host.actions.clear();
    Owner(c.message);
    EXPECT_EQ(host.Commands(), c.actions) << c.message;
  }
  // 'PACKETON' and 'xpacketon' show the keyword matched regardless of case and anywhere in the
  // head; 'packet' and 'packet-on' must leave the switch off.
  const std::pair<const char*, bool> packets[] = {
      {"PACKETON", true}, {"xpacketon", true}, {"packet", false}, {"packet-on", false}};
  for (const auto& [message, on] : packets) {
    Owner(message);
    // The default handed to ReadBool is the opposite of the expected value, so a setting that was
    // never written can't pass the check.
    EXPECT_EQ(bot.Settings().Profile().ReadBool("Messages", "UsePacketMetod", !on), on) << message;
  }
}

// With state messages switched on, 'speed 4' (code 3) is confirmed with exactly one reply to the
// owner.
TEST_F(Commands, SpeedIsConfirmedWhenStateMessagesAreOn) {
  Online();
  SetSwitch("Messages", "MessStatDown", true);
  Owner("speed 4");
  EXPECT_EQ(client->Texts(), std::vector<std::string>{A("Скорость изменена на автоматическую")});
}

// Help bypasses the pacing that the nine earlier replies have used up, reaches the owner as a
// single message, and once it matches, the later 'list' in the same message does not run, so the
// host is never asked.
TEST_F(Commands, HelpGoesStraightToTheOwnerAndWinsOverLaterKeywords) {
  Online();
  for (int i = 0; i < 9; ++i) bot.SendToOwner("reply");  // the minute's replies are used up
  client->sent.clear();
  Owner("help me list");  // not paced
  ASSERT_EQ(client->sent.size(), 1u);
  const std::string& help = client->sent[0].text;
  // rfind from position 0 only finds a match at the very start, so this checks that the text
  // begins with the command list.
  EXPECT_EQ(help.rfind(A("Поддерживаемые команды  (LIST,"), 0), 0u);
  // The last occurrence of the final help line must sit exactly its own length from the end, so
  // nothing follows it.
  EXPECT_EQ(help.size() - help.rfind(A("HELP - справка")), A("HELP - справка").size()) << "no end";
  // Lines are split by bare carriage returns except for one CR LF pair after the command list,
  // giving one newline among 16 carriage returns.
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 1);
  EXPECT_EQ(std::count(help.begin(), help.end(), '\r'), 16);
  EXPECT_NE(help.find(A("в списке\rlist без")), std::string::npos);
  EXPECT_NE(help.find(A("SHUTDOUN,PASS=,DISKSPACE,HELP,PacketON,PacketOFF)\r\nLIST <параметр>- ")),
            std::string::npos);
  EXPECT_TRUE(host.actions.empty());
}

TEST_F(Commands, ListAsksForTheStateAndAnswersOneReplyPerDownload) {
  Online();
  // Each row gives an id, a state, the address, the size, the downloaded bytes, the elapsed
  // seconds and the seconds left, as the reply checked at the end shows.
  host.downloads = {
      {"12", 2, "http://h/one.iso", "5368709120", "5368709120", "65", "0"},
      {"15", 2, "http://h/two.bin", "0", "10", "3725", "45"},
      {"20", 3, "http://h/run", "100", "7", "1", "2"},
  };
  struct Case {
    const char* message;
    const char* parameter;
    std::vector<std::string> ids;
  };
  // A missing or non-digit code falls back to state 3, 'list22' reads the second 2 after skipping
  // the first, the first 'list' decides in 'xlist 2 list 9', and code 9 asks with an empty
  // parameter and lists every download.
  const Case cases[] = {{"LIST 2", "2", {"12", "15"}},
                        {"list 2", "2", {"12", "15"}},
                        {"please list 2", "2", {"12", "15"}},
                        {"list", "3", {"20"}},
                        {"list x", "3", {"20"}},
                        {"list:2", "2", {"12", "15"}},
                        {"list22", "2", {"12", "15"}},
                        {"xlist 2 list 9", "2", {"12", "15"}},
                        {"list 9", "", {"12", "15", "20"}}};
  for (const Case& c : cases) {
    // A new minute for each row keeps earlier rows' replies from using up the allowance that would
    // hold these back.
    NextMinute();
    client->sent.clear();
    host.actions.clear();
    Owner(c.message);
    ASSERT_FALSE(host.actions.empty()) << c.message;
    EXPECT_EQ(host.actions[0], (HostAction{"GetDownloadIDsList", c.parameter})) << c.message;
    ASSERT_EQ(client->sent.size(), c.ids.size()) << c.message;
    for (std::size_t i = 0; i < c.ids.size(); ++i)
      EXPECT_EQ(client->sent[i].text.rfind("ID= " + c.ids[i] + "\r", 0), 0u) << c.message;
  }
  NextMinute();
  client->sent.clear();
  Owner("list 2");
  // Download 12 is complete, 5 368 709 120 of 5 368 709 120 bytes, so 100%; 65 elapsed seconds
  // print as 00:1:5 and 0 seconds left as 00:00:0.
  EXPECT_EQ(client->sent[0].text,
            A("ID= 12\rСтатус Закачано\rUrl http://h/one.iso\rSize  100% from 5 368 709 120\r"
              "Time 00:1:5\rTimeLeft 00:00:0\r"));
  // Download 15 reports a size of 0, which prints as unknown instead of a percentage.
  EXPECT_NE(client->sent[1].text.find("\rSize  unknown\r"), std::string::npos);
}

TEST_F(Commands, ListCodesWithoutAStateAnswerTheEmptyListWithoutAskingTheHost) {
  Online();
  host.downloads = {{"1", 1, "u"}};
  // These codes get the empty-list reply without a host request, even though the only download is
  // in state 1.
  for (const char* message : {"list 1", "list 5", "list 12", "list 8"}) {
    client->sent.clear();
    host.actions.clear();
    Owner(message);
    EXPECT_TRUE(host.actions.empty()) << message;
    EXPECT_EQ(client->Texts(), std::vector<std::string>{A("Список пуст")}) << message;
  }
  host.actions.clear();
  client->sent.clear();
  Owner("list 4");  // asked, but nothing in that state
  // Code 4 is asked for, but the single download isn't in that state, so the same empty-list reply
  // follows the one request.
  EXPECT_EQ(host.actions.size(), 1u);
  EXPECT_EQ(client->Texts(), std::vector<std::string>{A("Список пуст")});
}

TEST_F(Commands, IdentifierListsWithAndWithoutTrailingBlankAndTheLimitOf301) {
  Online();
  for (const char* ids : {"12 15 ", "12 15"}) {
    // Scripted id lists replace the host's own downloads; with or without the trailing blank they
    // give ids 12 and 15.
    host.scripted[{"GetDownloadIDsList", "2"}] = ids;
    NextMinute();
    client->sent.clear();
    Owner("list 2");
    ASSERT_EQ(client->sent.size(), 2u) << ids;
    EXPECT_EQ(client->sent[1].text.rfind("ID= 15\r", 0), 0u);
    EXPECT_NE(client->sent[0].text.find(A("Статус Пауза")), std::string::npos)
        << "unknown id: empty reply";
  }
  std::string many;
  // Ids 1 to 305, each followed by a blank; only the first 301 are requested, so the last one
  // asked for is 301.
  for (int i = 1; i <= 305; ++i) many += std::to_string(i) + " ";
  host.scripted[{"GetDownloadIDsList", ""}] = many;
  host.actions.clear();
  // Code 9 sends an empty parameter, which is the key the list was scripted under.
  Owner("list 9");
  EXPECT_EQ(host.ActionsNamed("GetDownloadInfoByID").size(), 301u);
  EXPECT_EQ(host.ActionsNamed("GetDownloadInfoByID").back().parameter, "301");
}

TEST_F(Commands, MalformedHostRepliesParseWithoutFailing) {
  Online();
  // An empty reply reads as state Pause with no address and zero times; state 5 with 61 seconds
  // gives the server error status and 00:1:1; '<state>x' without a closing tag reads like an empty
  // reply; an unclosed url runs to the end of the text, and state 1 prints an empty status.
  const std::pair<const char*, const char*> cases[] = {
      {"", "ID= 1\rСтатус Пауза\rUrl \rSize  unknown\rTime 00:00:0\rTimeLeft 00:00:0\r"},
      {"<state>5</state><url>u</url><time>61</time>",
       "ID= 1\rСтатус Ошибка сервера\rUrl u\rSize  unknown\rTime 00:1:1\rTimeLeft 00:00:0\r"},
      {"<state>x", "ID= 1\rСтатус Пауза\rUrl \rSize  unknown\rTime 00:00:0\rTimeLeft 00:00:0\r"},
      {"<state>1</state><url>no end tag",
       "ID= 1\rСтатус \rUrl no end tag\rSize  unknown\rTime 00:00:0\rTimeLeft 00:00:0\r"},
  };
  // 3 is the code a plain 'list' asks with, and the single id 1 means one info request per case.
  host.scripted[{"GetDownloadIDsList", "3"}] = "1 ";
  for (const auto& [reply, expected] : cases) {
    host.scripted[{"GetDownloadInfoByID", "1"}] = reply;
    NextMinute();
    client->sent.clear();
    Owner("list");
    EXPECT_EQ(client->Texts(), std::vector<std::string>{A(expected)}) << reply;
  }
}

// With the switch on, a sender who is not the owner takes over by sending the exact password; the
// new owner is stored in the running settings and the profile, replaces the old one in the contact
// list, and each side is told, the old owner first.
TEST_F(Commands, OwnerChangeHandsTheBotToAnySenderOfThePassword) {
  Attach();
  SetSwitch("Control", "OwnerChange", true);
  SetSecret("Control", "PassChange", SecretKind::OwnerChangePassword, "S3cret!");
  SetSwitch("Messages", "MessChangeUIN", true);
  bot.DispatchHostEvent("plugin_start", "");
  client->CompleteLogin();
  bot.HandleMessage("PASS=S3cret!", "777");
  EXPECT_EQ(bot.CurrentSettings().UINAnsv, "777");
  EXPECT_EQ(bot.Settings().Profile().ReadString("Control", "UINAnsv", ""), "777");
  EXPECT_EQ(client->ContactList, std::vector<std::string>{"777"})
      << "the new owner in place of the old";
  ASSERT_EQ(client->sent.size(), 2u);
  EXPECT_EQ(client->sent[0].uin, 424242u);
  EXPECT_EQ(client->sent[0].text, A("Управление передано UIN'у: 777"));
  EXPECT_EQ(client->sent[1].uin, 777u);
  EXPECT_EQ(client->sent[1].text, A("Вы получили управление ботом от: 424242"));
  EXPECT_TRUE(LogHas("Change control to UIN:777"));
  EXPECT_TRUE(LogHas("Received message from 777  Msg:PASS=***"));
  // The password is masked in the logged message and must appear in no log line at all.
  for (const std::string& line : bot.ActivityLog())
    EXPECT_EQ(line.find("S3cret"), std::string::npos) << line;

  client->sent.clear();
  // Each attempt differs from the password in one way: a missing character, letter case, a
  // trailing blank, or nothing after the equals sign.
  for (const char* wrong : {"pass=S3cret", "pass=s3cret!", "pass=S3cret! ", "pass="})
    bot.HandleMessage(wrong, "888");
  EXPECT_EQ(bot.CurrentSettings().UINAnsv, "777");
  // The sender of a wrong password gets no answer; the owner hears of it once.
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].uin, 777u);
  EXPECT_EQ(client->sent[0].text, A("Неверный пароль смены владельца от UIN'а: 888"));
}

TEST_F(Commands, OwnerChangeNeedsTheSwitchAndAPassword) {
  Online();
  SetSwitch("Control", "OwnerChange", true);  // no password set
  // With the switch on but no password stored, an empty attempt does not hand over the bot.
  bot.HandleMessage("pass=", "777");
  EXPECT_EQ(bot.CurrentSettings().UINAnsv, "424242");
  // With the switch off the password is ignored, so the owner's message runs as an ordinary
  // command and StopAll fires, yet the log still shows it masked as 'pass=***'.
  SetSwitch("Control", "OwnerChange", false);
  SetSecret("Control", "PassChange", SecretKind::OwnerChangePassword, "pw");
  host.actions.clear();
  Owner("pass=pw stopall");  // the owner's message goes through the command tests
  EXPECT_EQ(bot.CurrentSettings().UINAnsv, "424242");
  EXPECT_EQ(host.Commands(), (std::vector<HostAction>{{"StopAll", ""}}));
  EXPECT_TRUE(LogHas("Msg:pass=***"));
}

TEST_F(Commands, MessagesFromOthersAreLoggedButIgnored) {
  Online();
  // 4242420 begins with the owner's number 424242 yet is treated as a stranger, so the sender must
  // match the owner's number whole.
  bot.HandleMessage("stopall", "4242420");
  EXPECT_TRUE(host.actions.empty());
  EXPECT_TRUE(LogHas("Received message from 4242420  Msg:stopall"));
}

}  // namespace
}  // namespace kestrava::testing
