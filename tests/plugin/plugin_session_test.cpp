// The whole bot over the ICQ protocol: the plug-in library logs into the
// scripted OSCAR server, an owner client on the same server sends it
// commands, and the replies come back through the server. Host events carry
// the time, so the minute ticks are events, not waits.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "icq/client/ICQClient.h"
#include "platform/CodePage.h"
#include "platform/MainThread.h"
#include "icq_user.h"
#include "plugin_fixture.h"
#include "sim/OscarServer.h"
#include "support/peer_client.h"
#include "support/tcp_table.h"

namespace kestrava::testing {
namespace {

constexpr std::uint32_t kBot = 100001;
constexpr std::uint32_t kOwner = 200002;
constexpr std::uint32_t kStranger = 300003;
constexpr int kWaitMs = 10000;

std::string A(std::string_view utf8) { return AnsiText(utf8); }

// Whether a connection of this machine to 127.0.0.1:port is still held open
// by its client (established, or closed by the server and not yet by the
// client). The bot's client lets its socket go only after it has handled
// everything that arrived before the server's close, so once none is left
// the bot has taken the server's last word.
bool ClientHoldsConnectionTo(std::uint16_t port) {
  for (const TcpSocketRow& row : TcpSockets())
    if (row.remotePort == port && (row.state == "01" || row.state == "08")) return true;
  return false;
}

// Waits until the bot has handled the login server's refusal: the server
// closes the connection after it, and the bot's client lets go of its end.
bool RefusalTaken(const OscarServer& server) {
  return PumpMainThreadUntil([&] { return !ClientHoldsConnectionTo(server.LoginPort()); }, kWaitMs);
}

// An ICQ user on the scripted server, collecting what it receives.
using Peer = IcqUser;

class PlugInSession : public PlugInTest {
 protected:
  void SetUp() override {
    PlugInTest::SetUp();
    OscarServerOptions options;
    options.autoMode = true;
    server.SetOptions(options);
    ASSERT_TRUE(server.Start());
    server.AddAccount(kBot, "bot-pw");
    server.AddAccount(kOwner, "owner-pw");
    server.AddAccount(kStranger, "other-pw");
    SettingsStore ini = Ini();
    ini.Profile().WriteInteger("ICQ", "UIN", static_cast<int>(kBot));
    ini.WriteSecret("ICQ", "Pass", SecretKind::IcqPassword, "bot-pw");
    ini.Profile().WriteString("ICQ", "Server", "127.0.0.1");
    ini.Profile().WriteInteger("ICQ", "Port", server.LoginPort());
    ini.Profile().WriteString("Control", "UINAnsv", std::to_string(kOwner));
    ini.Profile().WriteBool("Control", "OwnerChange", true);
    ini.WriteSecret("Control", "PassChange", SecretKind::OwnerChangePassword, "Hand-Over 1");
    for (const char* key : {"toLogFile", "BotOnline", "MessStatDown", "MessChangeUIN"})
      ini.Profile().WriteBool("Messages", key, true);
    owner = std::make_unique<Peer>(kOwner, "owner-pw", server.LoginPort());
    ASSERT_TRUE(owner->SignOn());
  }
  void TearDown() override {
    PlugInTest::TearDown();
    owner.reset();
    server.Stop();
  }
  // Attach, start, and wait for the greeting (Russian unless the host says
  // otherwise). As a host does, it asks the plug-in's identity first: that
  // call tells the plug-in in which order to ask the host its language.
  void StartBot(const std::string& greeting = A("ZA-Dod Включен")) {
    plugIn.Ask(&IHostedPlugInTable::IdentifierText);
    ASSERT_EQ(plugIn.AttachHost(host.Interface()), S_OK);
    SendEvent(plugIn, "plugin_start");
    ASSERT_TRUE(owner->WaitFor(1)) << "no greeting";
    EXPECT_EQ(owner->received[0], greeting);
    EXPECT_EQ(owner->senders[0], std::to_string(kBot));
    owner->received.clear();
    host.actions.clear();
  }
  void Say(const std::string& text) { owner->client.SendText(kBot, text); }
  // Gives messages in flight time to arrive (used only to show that nothing more comes).
  void Settle() {
    PumpMainThreadUntil([] { return false; }, 300);
  }

  OscarServer server;
  std::unique_ptr<Peer> owner;
};

// The list over the whole path, with a host of each order.
class PlugInSessionOrders : public PlugInSession,
                            public ::testing::WithParamInterface<TextCallOrder> {
 protected:
  TextCallOrder HostOrder() const override { return GetParam(); }
};

TEST_P(PlugInSessionOrders, ListIsPacedNineAtOnceAndTheRestNewestFirstOnTheMinuteTick) {
  for (int i = 1; i <= 12; ++i)
    host.downloads.push_back({std::to_string(100 + i), 2, "http://files.lan/f" + std::to_string(i),
                              "6442450944", "3221225472", "65", "3725"});
  StartBot();
  Say("List 2");
  ASSERT_TRUE(owner->WaitFor(9));
  Settle();
  ASSERT_EQ(owner->received.size(), 9u);
  EXPECT_EQ(owner->received[0],
            A("ID= 101\rСтатус Закачано\rUrl http://files.lan/f1\rSize  50% from 6 442 450 944\r"
              "Time 00:1:5\rTimeLeft 1:2:5\r"));
  SendEvent(plugIn, "dm_timer_5");
  Settle();
  EXPECT_EQ(owner->received.size(), 9u);
  SendEvent(plugIn, "dm_timer_60");
  ASSERT_TRUE(owner->WaitFor(12));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(owner->received[9 + static_cast<std::size_t>(i)].rfind(
                  "ID= " + std::to_string(112 - i) + "\r", 0),
              0u);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, PlugInSessionOrders, ::testing::ValuesIn(kBothOrders),
                         OrderName);

TEST_F(PlugInSession, CommandsReachTheHostAndHelpComesBackWhole) {
  StartBot();
  Say("help");
  ASSERT_TRUE(owner->WaitFor(1));
  EXPECT_EQ(owner->received[0].rfind(A("Поддерживаемые команды  (LIST,"), 0), 0u);
  EXPECT_NE(
      owner->received[0].find(A("PASS=,DISKSPACE,HELP,PacketON,PacketOFF)\r\nLIST <параметр>")),
      std::string::npos);
  EXPECT_EQ(owner->received[0].substr(owner->received[0].size() - 15), A("\rHELP - справка"));

  Say("addurl http://files.lan/new.iso");
  Say("speed 2");
  ASSERT_TRUE(owner->WaitFor(2));
  EXPECT_EQ(owner->received[1], A("Скорость изменена на среднюю"));
  EXPECT_EQ(
      host.Commands(),
      (std::vector<HostAction>{
          {"AddingURL", "<url>http://files.lan/new.iso</url><start>0</start><hidden>1</hidden>"},
          {"ChangeSpeed", "1"}}));
}

TEST_F(PlugInSession, AHostInEnglishGetsEveryReplyInEnglish) {
  host.scripted[{"GetLanguage", ""}] = "english";
  StartBot("ZA-Dod switched on");
  Say("list 5");
  ASSERT_TRUE(owner->WaitFor(1));
  Say("speed 4");
  ASSERT_TRUE(owner->WaitFor(2));
  SendEvent(plugIn, "dm_download_state", "17 6");
  ASSERT_TRUE(owner->WaitFor(3));
  EXPECT_EQ(owner->received,
            (std::vector<std::string>{"The list is empty", "Speed changed to automatic",
                                      "ID=17  Queued"}));
  owner->received.clear();
  Say("help");
  ASSERT_TRUE(owner->WaitFor(1));
  EXPECT_EQ(owner->received[0].rfind("Supported commands  (LIST,", 0), 0u);
  EXPECT_TRUE(owner->received[0].ends_with("\rHELP - this help"));
}

TEST_F(PlugInSession, NotificationsAndPacketMode) {
  StartBot();
  SendEvent(plugIn, "dm_download_state", "17 2");
  SendEvent(plugIn, "dm_download_added", "18");
  ASSERT_TRUE(owner->WaitFor(2));
  EXPECT_EQ(owner->received[0], A("ID=17  Закачано"));
  EXPECT_EQ(owner->received[1], A("Добавлена закачка ID=18"));
  owner->received.clear();

  Say("PacketON");
  ASSERT_TRUE(PumpMainThreadUntil(
      [&] { return Ini().Profile().ReadBool("Messages", "UsePacketMetod", false); }, kWaitMs));
  SendEvent(plugIn, "dm_download_state", "19 0");
  SendEvent(plugIn, "dm_timer_5");  // flushes the packet
  ASSERT_TRUE(owner->WaitFor(1));
  EXPECT_EQ(owner->received[0],
            A("Включен пакетный режим отправки сообщений\r\rID=19  Поставлено на паузу\r\r"));
}

TEST_F(PlugInSession, OwnerChangeByPasswordFromAnotherUser) {
  StartBot();
  Peer stranger(kStranger, "other-pw", server.LoginPort());
  ASSERT_TRUE(stranger.SignOn());
  stranger.client.SendText(kBot, "PASS=Hand-Over 1");
  ASSERT_TRUE(owner->WaitFor(1));
  ASSERT_TRUE(stranger.WaitFor(1));
  EXPECT_EQ(owner->received[0], A("Управление передано UIN'у: 300003"));
  EXPECT_EQ(stranger.received[0], A("Вы получили управление ботом от: 200002"));
  EXPECT_EQ(Ini().Profile().ReadString("Control", "UINAnsv", ""), "300003");
  // The bot's contact list follows: the old owner off, the new one on.
  std::vector<std::string> listChanges;
  ASSERT_TRUE(PumpMainThreadUntil(
      [&] {
        listChanges.clear();
        for (const OscarFrame& f : server.FramesOf(OscarRole::Session)) {
          if (f.conn != server.ConnectionOf(kBot)) continue;
          if (f.IsSnac(0x0003, 0x0004) || f.IsSnac(0x0003, 0x0005))
            listChanges.push_back((f.SubType() == 4 ? "+" : "-") + Hex(f.SnacBody()));
        }
        return listChanges.size() >= 4;
      },
      kWaitMs));
  // (The owner is announced at sign-on and once more after the client is
  // ready, for servers that drop the first announcement.)
  EXPECT_EQ(listChanges,
            (std::vector<std::string>{"+06 32 30 30 30 30 32", "+06 32 30 30 30 30 32",
                                      "-06 32 30 30 30 30 32", "+06 33 30 30 30 30 33"}));

  Say("stopall");  // the old owner no longer commands
  stranger.client.SendText(kBot, "startall");
  ASSERT_TRUE(PumpMainThreadUntil([&] { return !host.Commands().empty(); }, kWaitMs));
  Settle();
  EXPECT_EQ(host.Commands(), (std::vector<HostAction>{{"StartAll", ""}}));

  Unload();
  const std::string log = LogText();
  EXPECT_NE(log.find("Received message from 300003  Msg:PASS=***"), std::string::npos);
  EXPECT_NE(log.find("Change control to UIN:300003"), std::string::npos);
  EXPECT_EQ(log.find("Hand-Over"), std::string::npos) << "the password never reaches the log";
  EXPECT_EQ(log.find("bot-pw"), std::string::npos);
}

TEST_F(PlugInSession, OwnersRealClientConnectsDirectlyAndHelpIsAnsweredThroughTheServer) {
  StartBot();
  const int botConn = server.ConnectionOf(kBot);
  ASSERT_NE(botConn, 0);
  std::vector<OscarFrame> botFrames;
  for (const OscarFrame& f : server.FramesOf(OscarRole::Session))
    if (f.conn == botConn) botFrames.push_back(f);
  // At sign-on the owner went on the bot's contact list, so the server
  // reports the owner's presence to it.
  const auto listed = std::find_if(botFrames.begin(), botFrames.end(),
                                   [](const OscarFrame& f) { return f.IsSnac(0x0003, 0x0004); });
  ASSERT_NE(listed, botFrames.end());
  EXPECT_EQ(listed->SnacBody(), ByteWriter().Text8("200002").Take());
  // The bot's listening port and cookie, from its login status.
  const auto status = std::find_if(botFrames.begin(), botFrames.end(),
                                   [](const OscarFrame& f) { return f.IsSnac(0x0001, 0x001E); });
  ASSERT_NE(status, botFrames.end());
  const Bytes b = status->SnacBody();
  ASSERT_GE(b.size(), 33u);
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
  };
  const auto botPort = static_cast<std::uint16_t>(be32(22));
  const std::uint32_t botCookie = be32(29);
  ASSERT_NE(botPort, 0);

  // The owner's client as widely used clients are: its presence carries
  // cookie 0 and no external address; its init carries the bot's cookie.
  const RealClient real{kOwner, 42100};
  ASSERT_TRUE(server.SendSnac(botConn, OnlineSnac("200002", {real.PresenceDcTlv()})));
  // The bot reads the report on its own time: until then the owner is a
  // stranger and is closed on, so try again until it answers (within a
  // bound well below the test's time-out).
  PeerClient ownerDirect;
  std::string why;
  bool opened = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!opened && std::chrono::steady_clock::now() < deadline) {
    opened = ownerDirect.Connect(botPort, 2000) &&
             ownerDirect.Handshake(real.Init(kBot, botCookie), &why);
    if (!opened) Settle();
  }
  ASSERT_TRUE(opened) << "no direct connection to the bot's announced port " << botPort
                      << " within 30 s: " << why;

  // Strangers do not get in with the bot's cookie, nor the owner with
  // another one: both are closed on without a byte.
  const struct {
    const char* name;
    PeerIntro intro;
  } refused[] = {
      {"stranger", RealClient{kStranger, 42101}.Init(kBot, botCookie)},
      {"wrong cookie", real.Init(kBot, botCookie ^ 0x00010000)},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    PeerClient other;
    ASSERT_TRUE(other.Connect(botPort));
    ASSERT_TRUE(other.SendInit(r.intro));
    ASSERT_TRUE(other.WaitClosed());
    EXPECT_FALSE(other.ReadPacket(0));
  }

  // The owner's command over the direct connection: acknowledged there,
  // answered through the server like any command.
  ASSERT_TRUE(ownerDirect.SendMessage(0x07EE, 0x0001, 0x0101, PlainMessageBody("help")));
  auto ack = ownerDirect.ReadPacket();
  ASSERT_TRUE(ack);
  ASSERT_TRUE(UnscrambleMessage(*ack));
  EXPECT_EQ(Hex(Bytes(ack->begin() + 5, ack->begin() + 11)), "da 07 0e 00 01 01");
  ASSERT_TRUE(owner->WaitFor(1));
  EXPECT_EQ(owner->senders[0], std::to_string(kBot));
  EXPECT_EQ(owner->received[0].rfind(A("Поддерживаемые команды  (LIST,"), 0), 0u);
  Unload();
  EXPECT_NE(LogText().find("Received message from 200002  Msg:help"), std::string::npos);
}

TEST_F(PlugInSession, TooOftenLoginsWaitsFourteenMinuteTicksBeforeTheNextLogin) {
  OscarServerOptions options;
  options.authMode = AuthMode::TooOften;
  options.closeAfterAuthReply = true;  // as real servers do after a refusal
  server.SetOptions(options);
  // The owner's own login is already recorded: wait for the bot's.
  const std::size_t ownerLogins = server.Connections(OscarRole::Login).size();
  ASSERT_EQ(plugIn.AttachHost(host.Interface()), S_OK);
  SendEvent(plugIn, "plugin_start");
  ASSERT_TRUE(PumpMainThreadUntil(
      [&] {
        const std::vector<int> logins = server.Connections(OscarRole::Login);
        if (logins.size() <= ownerLogins) return false;
        for (const OscarFrame& f : server.FramesOf(OscarRole::Login))
          if (f.conn == logins.back() && f.channel == 1 && f.data.size() > 4) return true;
        return false;
      },
      kWaitMs));
  ASSERT_TRUE(RefusalTaken(server));
  const std::size_t loginsBefore = server.Connections(OscarRole::Login).size();
  ASSERT_EQ(loginsBefore, ownerLogins + 1);
  for (int tick = 14; tick >= 1; --tick) SendEvent(plugIn, "dm_timer_60");
  Settle();
  EXPECT_EQ(server.Connections(OscarRole::Login).size(), loginsBefore);
  SendEvent(plugIn, "dm_timer_60");
  EXPECT_TRUE(PumpMainThreadUntil(
      [&] { return server.Connections(OscarRole::Login).size() > loginsBefore; }, kWaitMs));
  Unload();
  const std::string log = LogText();
  EXPECT_NE(log.find("ICQ client Error - Too often logins"), std::string::npos) << log;
  EXPECT_NE(log.find("ICQ client - Connect timeout:  14 minutes to reconnect"), std::string::npos);
  EXPECT_NE(log.find("ICQ client - Connect timeout:  1 minutes to reconnect"), std::string::npos)
      << log;
}

// Today's servers refuse a wrong password with TLV 0x0008 = 0x0005 and no
// TLV 0x0004: the bot reports "Bad password" and tries again at the next
// minute tick, without the 14-minute wait.
TEST_F(PlugInSession, BadPasswordByReasonIsLoggedAndRetriedEveryMinute) {
  OscarServerOptions options;
  options.authMode = AuthMode::Refused;
  options.refusalReason = 0x0005;
  options.closeAfterAuthReply = true;  // as real servers do after a refusal
  server.SetOptions(options);
  const std::size_t ownerLogins = server.Connections(OscarRole::Login).size();
  auto refused = [&](std::size_t n) {
    return PumpMainThreadUntil(
        [&] {
          std::size_t logins = 0;
          for (const OscarFrame& f : server.FramesOf(OscarRole::Login))
            logins += f.channel == 1 && f.data.size() > 4;
          return logins >= ownerLogins + n;
        },
        kWaitMs);
  };
  ASSERT_EQ(plugIn.AttachHost(host.Interface()), S_OK);
  SendEvent(plugIn, "plugin_start");
  ASSERT_TRUE(refused(1));
  ASSERT_TRUE(RefusalTaken(server));
  for (std::size_t tick = 2; tick <= 3; ++tick) {
    SendEvent(plugIn, "dm_timer_60");
    EXPECT_TRUE(refused(tick)) << "no login on minute tick " << tick;
    ASSERT_TRUE(RefusalTaken(server));
  }
  SendEvent(plugIn, "plugin_stop");
  Unload();
  const std::string log = LogText();
  EXPECT_NE(log.find("Connection Failed - Bad password"), std::string::npos) << log;
  EXPECT_EQ(log.find("Too often logins"), std::string::npos) << log;
  EXPECT_EQ(log.find("Connect timeout"), std::string::npos) << log;
  EXPECT_EQ(log.find("Connection Failed - \r\n"), std::string::npos)
      << "no failure line without a reason";
}

// A shutdown while online leaves one line that says why.
TEST_F(PlugInSession, ShutdownLogsOneLineThatSaysWhy) {
  StartBot();
  SendEvent(plugIn, "plugin_stop");
  Unload();
  const std::string log = LogText();
  std::size_t lines = 0;
  for (std::size_t at = log.find("Connection "); at != std::string::npos;
       at = log.find("Connection ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << log;
  EXPECT_NE(log.find("Connection closed - plug-in stopped\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace kestrava::testing
