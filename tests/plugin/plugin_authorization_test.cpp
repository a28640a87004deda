// The bot and its owner on a server where every account must authorize its
// watchers (the scripted server's authorization mode): the bot asks the
// owner, the owner grants, the bot then sees the owner's presence and takes
// the owner's client's direct connection; the owner asking the bot is
// granted; strangers get nothing.
#include <algorithm>
#include <memory>

#include "icq/client/ICQClient.h"
#include "platform/CodePage.h"
#include "platform/MainThread.h"
#include "icq_user.h"
#include "plugin_fixture.h"
#include "sim/OscarServer.h"
#include "support/peer_client.h"

namespace kestrava::testing {
namespace {

constexpr std::uint32_t kBot = 100001;
constexpr std::uint32_t kOwner = 200002;
constexpr std::uint32_t kStranger = 300003;
constexpr int kWaitMs = 10000;

std::uint32_t Be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

class PlugInAuthorization : public PlugInTest {
 protected:
  void SetUp() override {
    PlugInTest::SetUp();
    OscarServerOptions options;
    options.autoMode = true;
    options.authorizationRequired = true;
    server.SetOptions(options);
    ASSERT_TRUE(server.Start());
    server.AddAccount(kBot, "bot-pw");
    server.AddAccount(kOwner, "owner-pw");
    server.AddAccount(kStranger, "other-pw");
    // The owner's client announces its direct-connection data as widely
    // used clients do.
    server.SetPresenceBlock(kOwner, real.PresenceDcTlv());
    SettingsStore ini = Ini();
    ini.Profile().WriteInteger("ICQ", "UIN", static_cast<int>(kBot));
    ini.WriteSecret("ICQ", "Pass", SecretKind::IcqPassword, "bot-pw");
    ini.Profile().WriteString("ICQ", "Server", "127.0.0.1");
    ini.Profile().WriteInteger("ICQ", "Port", server.LoginPort());
    ini.Profile().WriteString("Control", "UINAnsv", std::to_string(kOwner));
    ini.Profile().WriteBool("Messages", "toLogFile", true);
    owner = std::make_unique<IcqUser>(kOwner, "owner-pw", server.LoginPort());
    stranger = std::make_unique<IcqUser>(kStranger, "other-pw", server.LoginPort());
  }
  void TearDown() override {
    PlugInTest::TearDown();
    owner.reset();
    stranger.reset();
    server.Stop();
  }

  // Attach, start, and wait until the bot's client is ready on the server.
  void StartBot() {
    ASSERT_EQ(plugIn.AttachHost(host.Interface()), S_OK);
    SendEvent(plugIn, "plugin_start");
    ASSERT_TRUE(PumpMainThreadUntil([&] { return server.ConnectionOf(kBot) != 0; }, kWaitMs));
  }
  // The frames of the bot's current session that satisfy `pick`.
  std::vector<OscarFrame> BotFrames(const std::function<bool(const OscarFrame&)>& pick) const {
    const int conn = server.ConnectionOf(kBot);
    std::vector<OscarFrame> out;
    for (const OscarFrame& f : server.FramesOf(OscarRole::Session))
      if (f.conn == conn && pick(f)) out.push_back(f);
    return out;
  }
  std::size_t Announcements() const {
    return BotFrames([](const OscarFrame& f) {
             return f.IsSnac(0x0003, 0x0004) && f.SnacBody() == ByteWriter().Text8("200002").Take();
           })
        .size();
  }
  // The bot's typed messages of `type` to `to`.
  std::size_t Typed(std::uint8_t type, std::uint32_t to) const {
    const Bytes head = ByteWriter().Be16(4).Text8(std::to_string(to)).Be16(5).Take();
    return BotFrames([&](const OscarFrame& f) {
             const Bytes b = f.SnacBody();
             return f.IsSnac(0x0004, 0x0006) && b.size() > 8 + head.size() + 2 + 4 + 4 &&
                    std::equal(head.begin(), head.end(), b.begin() + 8) &&
                    b[8 + head.size() + 2 + 4] == type;
           })
        .size();
  }
  bool WaitUntil(const std::function<bool()>& done) { return PumpMainThreadUntil(done, kWaitMs); }
  void Settle() {
    PumpMainThreadUntil([] { return false; }, 300);
  }
  // The bot's listening port and cookie, from its login status.
  void BotDirectData(std::uint16_t& port, std::uint32_t& cookie) const {
    const auto status = BotFrames([](const OscarFrame& f) { return f.IsSnac(0x0001, 0x001E); });
    ASSERT_FALSE(status.empty());
    const Bytes b = status.front().SnacBody();
    ASSERT_GE(b.size(), 33u);
    port = static_cast<std::uint16_t>(Be32(b, 22));
    cookie = Be32(b, 29);
    ASSERT_NE(port, 0);
  }
  // The owner's client connects directly, sends "help", and gets it
  // acknowledged there and answered through the server. The bot reads the
  // owner's presence on its own time (and a newer presence ends the
  // sessions opened on an older one), so the client tries again until a
  // connection carries the acknowledgement.
  void HelpOverTheOwnersDirectConnection() {
    std::uint16_t port = 0;
    std::uint32_t cookie = 0;
    BotDirectData(port, cookie);
    // The bot's answer goes through the server, which must know the owner's
    // client as ready (its sign-on may still be on the way).
    ASSERT_TRUE(WaitUntil([&] { return server.ConnectionOf(kOwner) != 0; }));
    owner->received.clear();
    std::string why = "no attempt";
    bool acknowledged = false;
    for (int attempt = 0; attempt < 50 && !acknowledged; ++attempt) {
      PeerClient direct;
      if (direct.Connect(port) && direct.Handshake(real.Init(kBot, cookie), &why) &&
          direct.SendMessage(0x07EE, 0x0001, 0x0101, PlainMessageBody("help"))) {
        auto ack = direct.ReadPacket(2000);
        if (ack) {
          ASSERT_TRUE(UnscrambleMessage(*ack));
          EXPECT_EQ(Hex(Bytes(ack->begin() + 5, ack->begin() + 11)), "da 07 0e 00 01 01");
          acknowledged = true;
          break;
        }
        why = "no acknowledgement";
      }
      Settle();
    }
    ASSERT_TRUE(acknowledged) << why;
    ASSERT_TRUE(WaitUntil([&] { return !owner->received.empty(); }));
    EXPECT_EQ(owner->received[0].rfind(AnsiText("Поддерживаемые команды  (LIST,"), 0), 0u);
  }
  // The owner's client's connection is closed on without a byte.
  void OwnersDirectConnectionIsRefused() {
    std::uint16_t port = 0;
    std::uint32_t cookie = 0;
    BotDirectData(port, cookie);
    PeerClient direct;
    ASSERT_TRUE(direct.Connect(port));
    ASSERT_TRUE(direct.SendInit(real.Init(kBot, cookie)));
    ASSERT_TRUE(direct.WaitClosed());
    EXPECT_FALSE(direct.ReadPacket(0));
  }

  OscarServer server;
  const RealClient real{kOwner, 42100};
  std::unique_ptr<IcqUser> owner, stranger;
};

TEST_F(PlugInAuthorization, OwnerOfflineAtFirstSignOnGrantsLaterAndIsNotAskedAgain) {
  StartBot();
  // The sign-on's announcement is dropped (the client was not ready yet);
  // the second one is refused, and the owner is asked, with the reason in
  // the bot's Russian.
  ASSERT_TRUE(WaitUntil([&] { return Typed(0x06, kOwner) == 1; }));
  EXPECT_EQ(Announcements(), 2u);
  const auto request = BotFrames([](const OscarFrame& f) { return f.IsSnac(0x0004, 0x0006); });
  ASSERT_EQ(request.size(), 1u);
  const std::string fields =
      "\xFE\xFE\xFE\xFE"
      "0\xFE" +
      AnsiText(
          "Здравствуйте! Это ваш бот Kestrava. Пожалуйста, авторизуйте меня: тогда я буду "
          "видеть ваш статус и смогу принимать прямые соединения от вашего клиента.");
  const Bytes value =
      ByteWriter().Le32(kBot).U8(0x06).U8(0).Le16(fields.size() + 1).Raw(fields).U8(0).Take();
  EXPECT_EQ(Hex(Bytes(request[0].data.begin() + 18, request[0].data.end())),
            Hex(ByteWriter().Be16(4).Text8("200002").Tlv(0x0005, value).Tlv(0x0006, "").Take()));
  EXPECT_EQ(Ini().Profile().ReadString("Control", "OwnerAuthAsked", "").rfind("200002 ", 0), 0u);

  // The owner comes online, finds the request (stored, delivered twice) and grants it.
  ASSERT_TRUE(owner->SignOn());
  ASSERT_TRUE(WaitUntil([&] { return owner->requests.size() == 2; }));
  EXPECT_EQ(owner->requests[0], "100001 " + fields.substr(6));
  owner->client.SendAuthGrant(kBot);
  // Two grants reach the bot; it announces the owner once more, once.
  ASSERT_TRUE(WaitUntil([&] { return Announcements() == 3; }));
  Settle();
  EXPECT_EQ(Announcements(), 3u);
  EXPECT_EQ(Typed(0x06, kOwner), 1u);
  HelpOverTheOwnersDirectConnection();

  // The owner signs on again while the bot watches: its first presence has
  // an all-zero block, the real one follows; the direct connection works.
  owner->client.SignOff();
  ASSERT_TRUE(owner->SignOn());
  HelpOverTheOwnersDirectConnection();

  // The bot's next sign-on: the server remembers the grant, nobody is asked.
  SendEvent(plugIn, "plugin_stop");
  ASSERT_TRUE(WaitUntil([&] { return server.ConnectionOf(kBot) == 0; }));
  SendEvent(plugIn, "plugin_start");
  ASSERT_TRUE(WaitUntil([&] { return server.ConnectionOf(kBot) != 0; }));
  HelpOverTheOwnersDirectConnection();
  EXPECT_EQ(Typed(0x06, kOwner), 0u);
  Unload();
  const std::string log = LogText();
  EXPECT_NE(log.find("Authorization - the server does not report the presence of owner UIN:200002"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Authorization - asked owner UIN:200002 for authorization"),
            std::string::npos);
  EXPECT_NE(log.find("Authorization - owner UIN:200002 granted the bot authorization"),
            std::string::npos);
}

TEST_F(PlugInAuthorization, OwnerOnlineIsRefusedDirectlyUntilTheGrantThenAccepted) {
  ASSERT_TRUE(owner->SignOn());
  StartBot();
  ASSERT_TRUE(WaitUntil([&] { return owner->requests.size() == 2; }));
  // Before the grant the bot has no presence of the owner: the owner's
  // client is an unknown peer, refused with a logged reason.
  OwnersDirectConnectionIsRefused();
  owner->client.SendAuthGrant(kBot);
  HelpOverTheOwnersDirectConnection();
  EXPECT_EQ(Announcements(), 3u);
  Unload();
  const std::string log = LogText();
  EXPECT_NE(log.find("Direct connection from 127.0.0.1 (UIN 200002) refused: unknown contact"),
            std::string::npos)
      << log;
}

TEST_F(PlugInAuthorization, GrantGivenWhileTheBotIsOfflineWaitsForIt) {
  ASSERT_TRUE(owner->SignOn());
  owner->client.SendAuthGrant(kBot);
  ASSERT_TRUE(WaitUntil([&] { return server.Authorized(kOwner, kBot); }));
  StartBot();
  HelpOverTheOwnersDirectConnection();
  Settle();
  EXPECT_EQ(Typed(0x06, kOwner), 0u);
  Unload();
  const std::string log = LogText();
  EXPECT_NE(log.find("owner UIN:200002 granted the bot authorization"), std::string::npos) << log;
  EXPECT_EQ(log.find("does not report the presence"), std::string::npos) << log;
}

TEST_F(PlugInAuthorization, OwnerWhoAddsTheBotIsAuthorizedAndStrangersGetNothing) {
  ASSERT_TRUE(owner->SignOn());
  ASSERT_TRUE(stranger->SignOn());
  StartBot();
  // The owner's client adds the bot; the server refuses, so it asks, as
  // clients do.
  std::vector<std::string> ownerRefusals;
  owner->client.OnBuddyRefused = [&](TICQClient*, const std::string& uin) {
    ownerRefusals.push_back(uin);
    owner->client.SendAuthRequest(kBot, "me");
  };
  owner->client.AddContact(std::to_string(kBot));
  ASSERT_TRUE(WaitUntil([&] { return server.Authorized(kBot, kOwner); }));
  ASSERT_TRUE(WaitUntil([&] { return owner->grants.size() == 2; }));
  Settle();
  EXPECT_EQ(Typed(0x08, kOwner), 1u) << "one grant for the burst of two requests";
  EXPECT_EQ(ownerRefusals, (std::vector<std::string>{"100001"}));

  // A stranger asks, and grants: no reply, no authorization, no
  // announcement, no line.
  const std::size_t announced = Announcements();
  for (int i = 0; i < 5; ++i) stranger->client.SendAuthRequest(kBot, "let me in");
  for (int i = 0; i < 3; ++i) stranger->client.SendAuthGrant(kBot);
  ASSERT_TRUE(WaitUntil([&] { return server.Authorized(kStranger, kBot); }));
  Settle();
  EXPECT_EQ(Typed(0x08, kStranger), 0u);
  EXPECT_FALSE(server.Authorized(kBot, kStranger));
  EXPECT_EQ(Announcements(), announced);
  EXPECT_TRUE(BotFrames([](const OscarFrame& f) {
                return f.IsSnac(0x0003, 0x0004) &&
                       f.SnacBody() == ByteWriter().Text8("300003").Take();
              }).empty());
  Unload();
  const std::string log = LogText();
  EXPECT_NE(log.find("Authorization - the bot granted owner UIN:200002 authorization"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("300003"), std::string::npos) << log;
}

}  // namespace
}  // namespace kestrava::testing
