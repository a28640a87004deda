// Pacing of replies: nine at once per minute tick, the rest held and sent
// newest first; the packet mode; busy status; notifications that ride on it.
#include "bot_fixture.h"

namespace kestrava::testing {
namespace {

using ReplyQueue = BotTest;

// The direction follows the bounds: Numbered(12, 10) gives r12, r11, r10, the order of a
// newest-first flush.
std::vector<std::string> Numbered(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1)
    out.push_back("r" + std::to_string(i));
  return out;
}

TEST_F(ReplyQueue, NineAtOnceThenHeldNewestFirstOnTheNextMinuteTick) {
  Online();
  for (int i = 1; i <= 12; ++i) bot.SendToOwner("r" + std::to_string(i));
  EXPECT_EQ(client->Texts(), Numbered(1, 9));
  EXPECT_EQ(bot.HeldReplies().size(), 3u);
  for (const SentMessage& m : client->sent) EXPECT_EQ(m.uin, 424242u);

  // dm_timer_5 leaves the held three alone; only the minute tick below resets the count and
  // flushes them.
  bot.DispatchHostEvent("dm_timer_5", "");  // the count is at 9: nothing
  EXPECT_EQ(client->sent.size(), 9u);
  EXPECT_EQ(bot.HeldReplies().size(), 3u);

  client->sent.clear();
  bot.DispatchHostEvent("dm_timer_60", "");
  EXPECT_EQ(client->Texts(), Numbered(12, 10));
  EXPECT_EQ(bot.HeldReplies().size(), 0u);
  // The flush counts its own sends, so the new minute starts at 3.
  EXPECT_EQ(bot.SentThisMinute(), 3);
  EXPECT_TRUE(LogHas("Send Messadge: r12")) << "a held reply is logged with its own text";
}

TEST_F(ReplyQueue, FlushSendsAtMostTenMinusTheCountAndNeverHoldsOnAFlush) {
  Online();
  // Four replies sent while signed on bring the minute's count to 4 before anything is held.
  for (int i = 1; i <= 4; ++i) bot.SendToOwner("early");
  client->sent.clear();
  client->signedOn = false;  // replies made while offline are held
  for (int i = 1; i <= 15; ++i) bot.SendToOwner("r" + std::to_string(i));
  EXPECT_TRUE(client->sent.empty());
  EXPECT_EQ(bot.HeldReplies().size(), 15u);
  client->signedOn = true;
  ASSERT_EQ(bot.SentThisMinute(), 4);
  // An empty reply adds nothing to the held list; it only triggers a flush of up to ten minus the
  // count.
  bot.SendToOwner("");
  EXPECT_EQ(client->Texts(), Numbered(15, 10));  // 10 - 4 = 6 of them
  EXPECT_EQ(bot.SentThisMinute(), 10);
  EXPECT_EQ(bot.HeldReplies().size(), 9u);
  bot.SendToOwner("");  // at 10: nothing more, nothing added
  EXPECT_EQ(client->sent.size(), 6u);
  EXPECT_EQ(bot.HeldReplies().size(), 9u);
}

TEST_F(ReplyQueue, AConnectionLostDuringAFlushKeepsTheRestHeld) {
  Online();
  client->signedOn = false;
  for (int i = 1; i <= 5; ++i) bot.SendToOwner("r" + std::to_string(i));
  client->signedOn = true;
  // The client loses its connection after two sends: the flush stops at once, with r3, r2 and r1
  // still held.
  client->dropAfterSends = 2;
  bot.SendToOwner("");
  EXPECT_EQ(client->Texts(), Numbered(5, 4));
  EXPECT_EQ(bot.HeldReplies().size(), 3u);
  client->signedOn = true;
  bot.SendToOwner("");
  // sent was not cleared, so the texts run r5, r4 from the first flush, then r3 to r1 from the
  // second.
  EXPECT_EQ(client->Texts(), Numbered(5, 1));
}

// The room is 20 up to 18 held, 50 up to 48, 100 up to 98 and 200 from 99; the 200th held reply
// pushes out the oldest, so at most 199 stay.
TEST_F(ReplyQueue, HeldRoomFollowsTheFillLevelAndTheOldestGivesWayAtTwoHundred) {
  Online();
  client->signedOn = false;
  const std::pair<int, std::size_t> steps[] = {{1, 20},   {18, 20},  {19, 50},  {48, 50},
                                               {49, 100}, {98, 100}, {99, 200}, {199, 200}};
  int held = 0;
  for (const auto& [count, room] : steps) {
    while (held < count) bot.SendToOwner("r" + std::to_string(++held));
    EXPECT_EQ(bot.HeldRoom(), room) << count << " held";
  }
  EXPECT_FALSE(LogHas("dropped"));
  bot.SendToOwner("r200");
  EXPECT_EQ(bot.HeldReplies().size(), 199u);
  EXPECT_EQ(bot.HeldReplies().front(), "r2") << "r1, the oldest, was dropped";
  EXPECT_EQ(bot.HeldReplies().back(), "r200");
  // The log names the length of the dropped reply, "r1", not its text.
  EXPECT_TRUE(LogHas("Reply queue full - oldest held reply dropped (2 characters)"));

  client->signedOn = true;
  // The new minute's flush sends ten, r200 to r191, and with 189 held the room stays 200.
  NextMinute();  // its flush
  EXPECT_EQ(client->Texts(), Numbered(200, 191));
  EXPECT_EQ(bot.HeldReplies().size(), 189u);
  EXPECT_EQ(bot.HeldRoom(), 200u);
}

// Each reply joins the packet with "\r\r", 702 characters apiece: two make 1404 and wait, the
// third reaches 2106 and sends the packet.
TEST_F(ReplyQueue, PacketModeJoinsRepliesAndSendsPastTwoThousandCharacters) {
  Online();
  SetSwitch("Messages", "UsePacketMetod", true);
  const std::string reply(700, 'x');
  bot.SendToOwner(reply);
  bot.SendToOwner(reply);
  EXPECT_TRUE(client->sent.empty());
  bot.SendToOwner(reply);  // 3 * 702 > 2000
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].text, reply + "\r\r" + reply + "\r\r" + reply + "\r\r");
  EXPECT_TRUE(LogHas("Send Packet length =  2106"));
  EXPECT_EQ(bot.SentThisMinute(), 0) << "packets are not counted";

  // A reply past 2000 characters on its own goes out at once as a packet of one.
  const std::string big(2500, 'y');
  bot.SendToOwner(big);
  ASSERT_EQ(client->sent.size(), 2u);
  EXPECT_EQ(client->sent[1].text, big + "\r\r");

  bot.SendToOwner("short");
  // The five-second tick sends a short packet that never reached the length.
  bot.DispatchHostEvent("dm_timer_5", "");
  ASSERT_EQ(client->sent.size(), 3u);
  EXPECT_EQ(client->sent[2].text, "short\r\r");
  bot.SendToOwner("");  // nothing held, empty buffer: nothing
  EXPECT_EQ(client->sent.size(), 3u);
}

// A packet due while offline is kept apart from the buffer; after login the next tick sends the
// kept packet first, then the buffer.
TEST_F(ReplyQueue, PacketModeKeepsPacketsWhileOfflineAndSendsThemAfterLogin) {
  Online();
  SetSwitch("Messages", "UsePacketMetod", true);
  client->signedOn = false;
  const std::string reply(1500, 'p');
  bot.SendToOwner(reply);
  bot.SendToOwner(reply);  // a full packet, due while offline
  bot.SendToOwner("tail");
  bot.DispatchHostEvent("dm_timer_5", "");
  EXPECT_TRUE(client->sent.empty());
  EXPECT_EQ(bot.PendingPacketCount(), 1u);
  EXPECT_EQ(bot.PacketBuffer(), "tail\r\r");

  client->signedOn = true;
  bot.DispatchHostEvent("dm_timer_5", "");
  EXPECT_EQ(client->Texts(),
            (std::vector<std::string>{reply + "\r\r" + reply + "\r\r", "tail\r\r"}));
  EXPECT_EQ(bot.PendingPacketCount(), 0u);
  EXPECT_TRUE(bot.PacketBuffer().empty());
}

// A packet due right after login still goes out after the ones kept while offline, so the order of
// the replies holds.
TEST_F(ReplyQueue, APacketDueAfterLoginFollowsThoseKeptWhileOffline) {
  Online();
  SetSwitch("Messages", "UsePacketMetod", true);
  client->signedOn = false;
  const std::string older(2100, 'o');
  bot.SendToOwner(older);  // due while offline: kept
  client->signedOn = true;
  const std::string newer(2100, 'n');
  bot.SendToOwner(newer);  // due at once after the login, before any flush
  EXPECT_EQ(client->Texts(), (std::vector<std::string>{older + "\r\r", newer + "\r\r"}));
  EXPECT_EQ(bot.PendingPacketCount(), 0u);
}

// Eleven replies: nine sent, r10 and r11 held.
TEST_F(ReplyQueue, PacketFlushTakesHeldRepliesNewestFirstAndModeSwitchMovesNothing) {
  Online();
  for (int i = 1; i <= 11; ++i) bot.SendToOwner("r" + std::to_string(i));
  ASSERT_EQ(bot.HeldReplies().size(), 2u);
  client->sent.clear();
  Owner("PacketON");
  EXPECT_TRUE(bot.CurrentSettings().UsePacketMetod);
  EXPECT_TRUE(bot.Settings().Profile().ReadBool("Messages", "UsePacketMetod", false));
  EXPECT_TRUE(LogHas(A("Включен пакетный режим отправки сообщений")));
  EXPECT_TRUE(client->sent.empty()) << "the confirmation waits in the packet buffer";
  EXPECT_EQ(bot.PacketBuffer(), A("Включен пакетный режим отправки сообщений") + "\r\r");

  // The buffer is only 10 characters after the held replies join it, so nothing is sent yet.
  bot.SendToOwner("");  // buffer not empty: only the buffer goes out
  bot.SendToOwner("");  // now the held replies join a new packet
  EXPECT_EQ(bot.HeldReplies().size(), 0u);
  EXPECT_EQ(bot.PacketBuffer(), "r11\r\rr10\r\r");
  Owner("packet on");  // with a blank, "packeton" is not in the head: off
  EXPECT_FALSE(bot.CurrentSettings().UsePacketMetod);
  EXPECT_EQ(bot.PacketBuffer(), "r11\r\rr10\r\r") << "switching modes moves nothing";
}

// Without the log setting, PacketON switches the mode but puts no confirmation in the buffer, so
// nothing waits and nothing is sent.
TEST_F(ReplyQueue, ModeSwitchIsSilentWithoutTheLogSetting) {
  Online(/*toLogFile=*/false);
  Owner("PacketON");
  EXPECT_TRUE(bot.CurrentSettings().UsePacketMetod);
  EXPECT_TRUE(bot.PacketBuffer().empty());
  EXPECT_TRUE(client->sent.empty());
}

// The first tick finds no download running and sets status 0x0000; once a download in state 3
// appears, the next tick sets 0x0011.
TEST_F(ReplyQueue, BusyStatusFollowsRunningDownloads) {
  Online();
  bot.DispatchHostEvent("dm_timer_5", "");
  host.downloads.push_back({"5", 3, "http://a/"});
  bot.DispatchHostEvent("dm_timer_5", "");
  EXPECT_EQ(client->statuses, (std::vector<std::uint32_t>{0x0000, 0x0011}));
  // The running downloads are asked for with the parameter "3", the state the list test shows as
  // "Downloading".
  EXPECT_EQ(host.ActionsNamed("GetDownloadIDsList").back().parameter, "3");
}

TEST_F(ReplyQueue, NotificationsNameTheStateAndRefreshTheStatusFirst) {
  Online();
  SetSwitch("Messages", "MessStatDown", true);
  struct Case {
    const char* data;
    const char* notice;
  };
  // The data is the ID, a blank, then the state: an unknown state such as 9 leaves the name empty.
  const Case cases[] = {{"17 2", "ID=17  Закачано"},
                        {"17 0", "ID=17  Поставлено на паузу"},
                        {"17 3", "ID=17  Закачивается"},
                        {"17 6", "ID=17  Поставлено в очередь"},
                        {"17 9", "ID=17  "},
                        {"2", "ID=  Закачано"} /* no blank: all of it is the state */};
  // Each notified state sends one text and one status update.
  for (const Case& c : cases) {
    client->sent.clear();
    client->statuses.clear();
    bot.DispatchHostEvent("dm_download_state", c.data);
    EXPECT_EQ(client->Texts(), std::vector<std::string>{A(c.notice)}) << c.data;
    EXPECT_EQ(client->statuses.size(), 1u) << c.data;
  }
  client->sent.clear();
  client->statuses.clear();
  // State 1 sends nothing and keeps the status, while an added download is still announced.
  bot.DispatchHostEvent("dm_download_state", "17 1");
  bot.DispatchHostEvent("dm_download_added", "23");
  EXPECT_EQ(client->Texts(), std::vector<std::string>{A("Добавлена закачка ID=23")});
  EXPECT_TRUE(client->statuses.empty()) << "state 1 sends nothing and keeps the status";

  // With MessStatDown off, neither event sends a text or touches the status.
  SetSwitch("Messages", "MessStatDown", false);
  client->sent.clear();
  bot.DispatchHostEvent("dm_download_state", "17 2");
  bot.DispatchHostEvent("dm_download_added", "23");
  EXPECT_TRUE(client->sent.empty());
  EXPECT_TRUE(client->statuses.empty());
}

}  // namespace
}  // namespace kestrava::testing
