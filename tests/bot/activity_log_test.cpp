// The activity log: entry format, loading lines, trimming at 204 800
// characters, private file mode, unwritable folders; and screen lines.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bot/SettingsWindowHooks.h"
#include "bot_fixture.h"

namespace kestrava::testing {
namespace {

using ActivityLog = BotTest;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(ActivityLog, EntriesAreStampedAndLinesSplitAtEveryLineEndOnLoad) {
  std::ofstream(bot.LogFilePath(), std::ios::binary) << "a\r\nb\rc\nd\r\n\r\ne";
  Attach();
  EXPECT_EQ(bot.ActivityLog, (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
  bot.AddLogEntry("Send Messadge: ID= 1\rUrl x\r");
  EXPECT_EQ(bot.ActivityLog.back(), "07.03.26 09:05:04 - Send Messadge: ID= 1\rUrl x\r");
  bot.SaveLog();
  EXPECT_EQ(ReadAll(bot.LogFilePath()),
            "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n07.03.26 09:05:04 - Send Messadge: ID= 1\rUrl x\r\r\n");
  bot.LoadLog();  // the entry with CRs comes back as several lines
  EXPECT_EQ(bot.ActivityLog.size(), 9u);
  struct stat st {};
  ASSERT_EQ(stat(bot.LogFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u) << "the log is readable by its owner only";
}

TEST_F(ActivityLog, SaveTrimsTheOldest51LinesOnlyPastTheLimit) {
  Attach();
  // 2048 lines of 98 characters + CR LF = 204 800 characters exactly.
  bot.ActivityLog.assign(2048, std::string(98, 'x'));
  bot.ActivityLog[0] = std::string(98, 'F');
  bot.SaveLog();
  EXPECT_EQ(bot.ActivityLog.size(), 2048u);
  EXPECT_EQ(ReadAll(bot.LogFilePath()).size(), 204800u);

  bot.ActivityLog[0] += "y";  // one character more
  bot.ActivityLog[51] = std::string(98, 'K');  // the first line kept
  bot.SaveLog();
  EXPECT_EQ(bot.ActivityLog.size(), 2048u - 51u);
  EXPECT_EQ(bot.ActivityLog.front(), std::string(98, 'K'));

  bot.ActivityLog.assign(3, std::string(100000, 'z'));  // fewer than 51 lines: all go
  bot.SaveLog();
  EXPECT_TRUE(bot.ActivityLog.empty());
  EXPECT_EQ(ReadAll(bot.LogFilePath()), "");
}

TEST_F(ActivityLog, UnwritableLogKeepsEntriesAndSaysSoOnce) {
  Attach();
  std::vector<std::string> lines;
  bool open = true;
  WindowHooks().SettingsWindowOpen = [&] { return open; };
  WindowHooks().AppendScreenLine = [&](const std::string& line) { lines.push_back(line); };
  bot.PluginFolder = dir.Path() + "/missing/";
  bot.AddLogEntry("kept");
  bot.SaveLog();
  bot.SaveLog();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Log file cannot be written"), std::string::npos);
  EXPECT_EQ(lines[0].rfind("09.05.04 - ", 0), 0u);
  EXPECT_TRUE(LogHas("kept"));
  EXPECT_TRUE(LogHas("Log file cannot be written"));

  bot.PluginFolder = dir.Path() + "/";
  bot.SaveLog();
  EXPECT_NE(ReadAll(bot.LogFilePath()).find("Log file cannot be written"), std::string::npos);
  EXPECT_EQ(lines.back(), "09.05.04 - Log file written again");

  open = false;  // with the window closed, screen lines vanish
  bot.ShowLine("gone");
  EXPECT_EQ(lines.back(), "09.05.04 - Log file written again");
  WindowHooks() = {};
}

TEST_F(ActivityLog, ScreenLinesOfAMessageMaskTheOwnerChangePassword) {
  Online();
  std::vector<std::string> lines;
  WindowHooks().SettingsWindowOpen = [] { return true; };
  WindowHooks().AppendScreenLine = [&](const std::string& line) { lines.push_back(line); };
  bot.HandleMessage("hi pass=hunter2", "99");
  WindowHooks() = {};
  EXPECT_EQ(lines, std::vector<std::string>{"09.05.04 - 99: hi pass=***"});
}

TEST_F(ActivityLog, MinuteTicksOutsideTheAttachedLifeLeaveTheFileAlone) {
  const std::string earlier = "01.01.26 00:00:00 - earlier run\r\n";
  std::ofstream(bot.LogFilePath(), std::ios::binary) << earlier;
  bot.DispatchHostEvent("dm_timer_60", "");  // before AttachHost loaded the log
  EXPECT_EQ(ReadAll(bot.LogFilePath()), earlier);
  Attach();
  bot.PrepareForUnload();
  const std::string saved = ReadAll(bot.LogFilePath());
  EXPECT_EQ(saved.rfind(earlier, 0), 0u);
  bot.DispatchHostEvent("dm_timer_60", "");  // after the tear-down released it
  EXPECT_EQ(ReadAll(bot.LogFilePath()), saved);
}

TEST_F(ActivityLog, ALogPathThatIsNoFileLoadsEmptyWithoutBlocking) {
  const std::string path = bot.LogFilePath();
  const std::pair<const char*, int (*)(const char*)> kinds[] = {
      {"folder", [](const char* p) { return mkdir(p, 0700); }},
      {"pipe", [](const char* p) { return mkfifo(p, 0600); }}};
  for (const auto& [kind, make] : kinds) {
    ASSERT_EQ(make(path.c_str()), 0) << kind;
    bot.ActivityLog = {"stale"};
    bot.LoadLog();
    EXPECT_TRUE(bot.ActivityLog.empty()) << kind;
    std::filesystem::remove(path);
  }
}

TEST_F(ActivityLog, HugeLogFileIsReadFromItsTail) {
  {
    std::ofstream out(bot.LogFilePath(), std::ios::binary);
    const std::string line(1000, 'q');
    for (int i = 0; i < 9000; ++i) out << line << "\r\n";
    out << "last";
  }
  Attach();
  EXPECT_LT(bot.ActivityLog.size(), 9000u);
  EXPECT_EQ(bot.ActivityLog.back(), "last");
  EXPECT_EQ(bot.ActivityLog.front(), std::string(1000, 'q')) << "no partial first line";
}

}  // namespace
}  // namespace kestrava::testing
