// The throttle on owner-change passwords: three free tries, then lock
// windows from one minute doubling to an hour, reset by a success or a
// quiet window; and the bot around it: what is an owner-change try, what is
// logged and told, and a flood of guesses that ends with the right one.
#include "bot/OwnerChangeGuard.h"
#include "bot_fixture.h"

namespace kestrava::testing {
namespace {

using Verdict = OwnerChangeGuard::Verdict;
constexpr std::uint64_t kMinute = 60'000;

TEST(OwnerChangeGuardTest, SameTextComparesWholeTexts) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {{"S3cret!", "S3cret!", true},
               {"S3cret!", "S3cret?", false},
               {"S3cret", "S3cret!", false},
               {"S3cret!", "S3cret", false},
               {"", "", true},
               {"", "x", false},
               {"s3cret!", "S3cret!", false}};
  for (const auto& c : cases)
    EXPECT_EQ(OwnerChangeGuard::SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// Steps: advance the clock, try a guess, expect a verdict (and, for a
// refusal, whether it opens a window and the lock it starts).
struct Step {
  std::uint64_t advanceMs;
  const char* guess;
  Verdict verdict;
  bool first = false;
  std::uint64_t lockMs = 0;
};

void RunSteps(const std::vector<Step>& steps) {
  std::uint64_t now = 1'000'000;
  OwnerChangeGuard guard([&] { return now; });
  int i = 0;
  for (const Step& s : steps) {
    now += s.advanceMs;
    const auto out = guard.Try(s.guess, "right");
    SCOPED_TRACE("step " + std::to_string(i++));
    EXPECT_EQ(out.verdict, s.verdict);
    if (s.verdict == Verdict::Refused) {
      EXPECT_EQ(out.firstOfWindow, s.first);
      EXPECT_EQ(out.lockMs, s.lockMs);
    }
  }
}

TEST(OwnerChangeGuardTest, LocksAfterThreeFailuresAndDoublesUpToAnHour) {
  std::vector<Step> steps = {
      {0, "a", Verdict::Refused, true, 0},
      {1, "b", Verdict::Refused, false, 0},
      {1, "c", Verdict::Refused, false, kMinute},
      {1, "right", Verdict::Locked},            // not even compared
      {kMinute - 3, "right", Verdict::Locked},  // one millisecond left
  };
  // Each lock ends, the next failure opens a window and doubles the lock.
  std::uint64_t remaining = 2;
  for (std::uint64_t minutes : {2, 4, 8, 16, 32, 60, 60}) {
    const std::uint64_t lock = minutes * kMinute;
    steps.push_back({remaining, "x", Verdict::Refused, true, lock});
    steps.push_back({lock / 2, "right", Verdict::Locked});
    remaining = lock - lock / 2;
  }
  RunSteps(steps);
}

TEST(OwnerChangeGuardTest, SuccessOrAQuietWindowStartsAfresh) {
  RunSteps({
      {0, "a", Verdict::Refused, true, 0},
      {1, "b", Verdict::Refused, false, 0},
      {1, "right", Verdict::Accepted},
      {1, "a", Verdict::Refused, true, 0},  // counted from nothing again
      {1, "b", Verdict::Refused, false, 0},
      {kMinute, "c", Verdict::Refused, true, 0},  // a quiet minute before any lock
      {1, "d", Verdict::Refused, false, 0},
      {1, "e", Verdict::Refused, false, kMinute},
      {kMinute, "f", Verdict::Refused, true, 2 * kMinute},
      // Tries while locked are tries: the quiet window counts from the end
      // of the lock, and a window of the lock's length must pass.
      {2 * kMinute - 1, "g", Verdict::Locked},
      {1 + 2 * kMinute - 1, "h", Verdict::Refused, true, 4 * kMinute},  // not quiet long enough
      {4 * kMinute + 4 * kMinute, "i", Verdict::Refused, true, 0},      // quiet for a whole window
      {1, "right", Verdict::Accepted},
  });
}

class OwnerChange : public BotTest {
 protected:
  void SetUp() override {
    BotTest::SetUp();
    Online();
    SetSwitch("Control", "OwnerChange", true);
    SetSecret("Control", "PassChange", SecretKind::OwnerChangePassword, "Hand-Over 1");
    bot.OwnerChangeLimit().SetClockForTesting([this] { return now; });
  }
  int LogCount(std::string_view text) const {
    int n = 0;
    for (const std::string& line : bot.ActivityLog()) n += line.find(text) != std::string::npos;
    return n;
  }
  std::uint64_t now = 5'000'000;
};

TEST_F(OwnerChange, OnlyAMessageThatBeginsWithPassIsATry) {
  host.actions.clear();
  Owner("addurl http://host/get?pass=1");
  EXPECT_EQ(
      host.Commands(),
      (std::vector<HostAction>{
          {"AddingURL", "<url>http://host/get?pass=1</url><start>0</start><hidden>1</hidden>"}}));
  EXPECT_EQ(LogCount("Owner change refused"), 0);
  EXPECT_TRUE(LogHas("Msg:addurl http://host/get?pass=***")) << "still masked in the log";

  bot.HandleMessage(" \tPaSs=Hand-Over 1", "777");  // blanks first, any case
  EXPECT_EQ(bot.CurrentSettings().UINAnsv, "777");
  bot.HandleMessage("hello pass=Hand-Over 1", "888");
  EXPECT_EQ(bot.CurrentSettings().UINAnsv, "777");
  EXPECT_EQ(LogCount("Owner change refused"), 0) << "not a try at all";
}

TEST_F(OwnerChange, ChangesByMessageThatCannotBeSavedSayWhereAndWhy) {
  // The folder is gone: the new owner and the reply mode hold in memory
  // until the plug-in is loaded again, and the log says which file and,
  // after it, the system's reason.
  bot.SetPluginFolder(dir.Path() + "/gone/");
  const std::string ini = bot.Settings().Path() + ": ";
  const auto saysWhy = [&](const std::string& what) {
    for (const std::string& line : bot.ActivityLog()) {
      const std::size_t at = line.find(what + " could not be saved to " + ini);
      if (at != std::string::npos) return line.size() > at + what.size() + 23 + ini.size();
    }
    return false;
  };
  bot.HandleMessage("pass=Hand-Over 1", "777");
  EXPECT_EQ(bot.CurrentSettings().UINAnsv, "777");
  EXPECT_TRUE(saysWhy("New owner"));
  bot.HandleMessage("PacketON", "777");
  EXPECT_TRUE(bot.CurrentSettings().UsePacketMetod);
  EXPECT_TRUE(saysWhy("Reply mode"));
}

TEST_F(OwnerChange, AFloodOfGuessesIsThrottledLoggedOnceEachAndToldOnce) {
  for (int i = 0; i < 5000; ++i) bot.HandleMessage("PASS=guess" + std::to_string(i), "666");
  bot.HandleMessage("PASS=Hand-Over 1", "666");  // right, but inside the lock window
  EXPECT_EQ(bot.CurrentSettings().UINAnsv, "424242");
  EXPECT_EQ(bot.Settings().Profile().ReadString("Control", "UINAnsv", ""), "424242");
  EXPECT_EQ(LogCount("Owner change refused - wrong password from UIN:666"), 3);
  EXPECT_EQ(LogCount("Owner change locked for 1 minutes"), 1);
  for (const std::string& line : bot.ActivityLog()) {
    EXPECT_EQ(line.find("guess"), std::string::npos) << line;
    EXPECT_EQ(line.find("Hand-Over"), std::string::npos) << line;
  }
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].uin, 424242u);
  EXPECT_EQ(client->sent[0].text, A("Неверный пароль смены владельца от UIN'а: 666"));

  now += 60'000;  // the lock is over: the next failure doubles it, and the owner hears again
  bot.HandleMessage("pass=again", "667");
  EXPECT_EQ(LogCount("Owner change locked for 2 minutes"), 1);
  EXPECT_EQ(client->sent.size(), 2u);
  now += 120'000;
  bot.HandleMessage("PASS=Hand-Over 1", "668");
  EXPECT_EQ(bot.CurrentSettings().UINAnsv, "668");
}

}  // namespace
}  // namespace kestrava::testing
