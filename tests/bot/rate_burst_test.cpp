// The bot with its real ICQ client against a scripted server that enforces
// the classic rate limits as real OSCAR servers do. The owner asks for a
// list of 30 downloads and three minute ticks follow at once, so the bot
// hands the client all 30 replies within milliseconds: every one must reach
// the server, in the order the bot sent them. With the client's pacing
// switched off the same burst loses replies, which shows the test can fail.
//
// The server's levels and the client's pacer share a clock that runs ten
// times faster than real time, so the server's limits keep their classic
// values while the burst takes seconds instead of minutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "plugin/HostPort.h"
#include "plugin/ICQClientAdapter.h"
#include "bot/LogText.h"
#include "bot/ZERoriBot.h"
#include "icq/client/RatePacer.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/MainThread.h"
#include "support/fake_host.h"
#include "sim/OscarServer.h"
#include "support/peers.h"

namespace kestrava::testing {
namespace {

constexpr std::uint32_t kBot = 100001;
constexpr std::uint32_t kOwner = 200002;
constexpr std::uint32_t kSpeedUp = 10;
constexpr int kBurst = 30;

std::uint32_t FastClock() {
  static const auto start = std::chrono::steady_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  return static_cast<std::uint32_t>(ms) * kSpeedUp;
}

// The text of a client's message send (04,06) as its recipient reads it:
// UCS-2 (character set 2, as the bot writes to an owner whose client
// announces Unicode) back in Windows-1251.
std::string MessageText(const OscarFrame& f) {
  const std::optional<MessageSend> m = ReadMessageSend(f);
  if (!m) return {};
  const std::string text = ToText(m->text);
  return m->charset == 2 ? Utf16ToCodePage(Ucs2BeToUtf16(text), CodePage::Win1251) : text;
}

class RateBurst : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    TRatePacer::SetClockForTesting(FastClock, kSpeedUp);
    OscarServerOptions options;
    options.rateLimiter = true;
    options.rateClock = FastClock;
    server.SetOptions(options);
    ASSERT_TRUE(server.Start());

    bot.SetPluginFolder(dir.Path() + "/");
    bot.SetClientFactory(MakeICQClient);
    SettingsStore ini = bot.Settings();
    ini.Profile().WriteInteger("ICQ", "UIN", static_cast<int>(kBot));
    ini.WriteSecret("ICQ", "Pass", SecretKind::IcqPassword, "bot-pw");
    ini.Profile().WriteString("ICQ", "Server", "127.0.0.1");
    ini.Profile().WriteInteger("ICQ", "Port", server.LoginPort());
    ini.Profile().WriteBool("ICQ", "KeepAlive", true);
    ini.Profile().WriteString("Control", "UINAnsv", std::to_string(kOwner));
    ini.Profile().WriteBool("Messages", "toLogFile", true);
    ini.Profile().WriteBool("Messages", "BotOnline", false);
    for (int i = 1; i <= kBurst; ++i)
      host.downloads.push_back({std::to_string(100 + i), 2,
                                "http://files.lan/f" + std::to_string(i), "1000", "500", "65",
                                "3725"});
    bot.AttachToHost(&hostPort);
  }
  void TearDown() override {
    bot.DispatchHostEvent("plugin_stop", "");
    bot.PrepareForUnload();
    server.Stop();
    TRatePacer::SetClockForTesting({}, 1);
    TRatePacer::SetPacingForTesting(true);
  }

  bool SignOn() {
    bot.DispatchHostEvent("plugin_start", "");
    return PumpMainThreadUntil([&] { return bot.Client() && bot.Client()->SignedOn(); }, 20000) &&
           PumpMainThreadUntil(
               [&] {
                 const auto f = server.FramesOf(OscarRole::Session);
                 return std::any_of(f.begin(), f.end(), [](const OscarFrame& frame) {
                   return frame.IsSnac(0x0001, 0x0002);
                 });
               },
               20000);
  }
  // Replies the bot handed to its client, in call order.
  std::vector<std::string> SentByBot() const {
    std::vector<std::string> out;
    const std::string mark = "Send Messadge: ";
    for (const std::string& line : bot.ActivityLog()) {
      const std::size_t at = line.find(mark);
      if (at != std::string::npos) out.push_back(line.substr(at + mark.size()));
    }
    return out;
  }
  // Replies that reached the server, in the form the log shows them.
  std::vector<std::string> ArrivedAtServer() const {
    std::vector<std::string> out;
    for (const OscarFrame& f : server.FramesOf(OscarRole::Session))
      if (f.IsSnac(0x0004, 0x0006)) out.push_back(LogSafeText(MessageText(f)));
    return out;
  }
  // The owner asks for the list; three minute ticks release the held rest.
  void Burst() {
    const int conn = server.LastConnection(OscarRole::Session);
    ASSERT_TRUE(
        server.SendSnac(conn, IncomingPlainMessage(std::to_string(kOwner), FromText("List 2"))));
    ASSERT_TRUE(PumpMainThreadUntil([&] { return SentByBot().size() >= 9; }, 20000));
    for (int tick = 0; tick < 3; ++tick) bot.DispatchHostEvent("dm_timer_60", "");
    ASSERT_EQ(SentByBot().size(), static_cast<std::size_t>(kBurst));
  }

  TempDir dir;
  FakeHost host;
  HostPort hostPort{&host};
  TZERoriBot bot;
  OscarServer server;
};

TEST_P(RateBurst, ThirtyRepliesAtOnceArriveWholeAndInOrder) {
  const bool paced = GetParam();
  TRatePacer::SetPacingForTesting(paced);
  ASSERT_TRUE(SignOn());
  Burst();
  const std::vector<std::string> sent = SentByBot();
  if (paced) {
    EXPECT_TRUE(
        PumpMainThreadUntil([&] { return ArrivedAtServer().size() >= sent.size(); }, 60000));
    // The log shows each reply as the log writes texts (CR as "\r").
    std::vector<std::string> arrived;
    for (const std::string& text : ArrivedAtServer()) arrived.push_back(LogSafeText(text));
    EXPECT_EQ(arrived, sent);
    EXPECT_TRUE(server.DroppedFrames().empty());
    EXPECT_TRUE(server.RateClosedConnections().empty());
    EXPECT_TRUE(bot.Client()->SignedOn());
  } else {
    // The server drops what falls below its limit and closes the session at
    // the disconnect level: replies are lost.
    EXPECT_TRUE(
        PumpMainThreadUntil([&] { return !server.RateClosedConnections().empty(); }, 20000));
    EXPECT_LT(ArrivedAtServer().size(), sent.size());
    EXPECT_FALSE(server.DroppedFrames().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Pacing, RateBurst, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "On" : "Off";
                         });

}  // namespace
}  // namespace kestrava::testing
