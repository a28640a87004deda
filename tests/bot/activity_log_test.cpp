// The activity log: entry format, loading lines, trimming at 204 800
// characters, private file mode, unwritable folders; and screen lines.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bot/LogText.h"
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
  EXPECT_EQ(bot.ActivityLog(), (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
  // One entry, one line: the CRs of a list reply are written visibly.
  bot.AddLogEntry("Send Messadge: ID= 1\rUrl x\r");
  EXPECT_EQ(bot.ActivityLog().back(), "07.03.26 09:05:04 - Send Messadge: ID= 1\\rUrl x\\r");
  bot.SaveLog();
  EXPECT_EQ(ReadAll(bot.LogFilePath()),
            "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n07.03.26 09:05:04 - Send Messadge: ID= 1\\rUrl x\\r\r\n");
  bot.LoadLog();  // and comes back as one line
  EXPECT_EQ(bot.ActivityLog().size(), 7u);
#ifndef _WIN32  // Windows files have no such mode
  struct stat st {};
  ASSERT_EQ(stat(bot.LogFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u) << "the log is readable by its owner only";
#endif
}

TEST(LogText, ControlsEscapedAndAddressCredentialsMasked) {
  const struct {
    const char* raw;
    const char* logged;
  } cases[] = {
      {"Msg:hi\r\n07.03.26 09:05:04 - Change control to UIN:666",
       "Msg:hi\\r\\n07.03.26 09:05:04 - Change control to UIN:666"},
      {"a\tb\x01\x1f\x7f\xC7", "a\\tb\\x01\\x1F\\x7F\xC7"},  // 1251 letters stay
      {"Url http://alice:s3cret@files.lan/a.iso\r", "Url http://***@files.lan/a.iso\\r"},
      {"<url>ftp://bob@ftp.lan/x</url> https://u:p@ss@h.lan:8080?q",
       "<url>ftp://***@ftp.lan/x</url> https://***@h.lan:8080?q"},
      {"http://files.lan/get?mail=a@b.lan", "http://files.lan/get?mail=a@b.lan"},
      {"mailto:a@b.lan ://x@y", "mailto:a@b.lan ://x@y"},
      {"no address", "no address"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogSafeText(c.raw), c.logged) << c.raw;
}

// A stranger's CR LF cannot forge entries, and an address's password never
// reaches the log or the screen.
TEST_F(ActivityLog, PeersCannotForgeEntriesNorLeakAddressPasswords) {
  Online();
  const std::vector<std::string>& lines = windows->lines;
  windows->open = true;
  bot.HandleMessage("hi\r\n07.03.26 09:05:04 - Change control to UIN:666", "666");
  Owner("addurl http://alice:s3cret@files.lan/a.iso");
  bot.SendToOwner("Url http://alice:s3cret@files.lan/a.iso");
  windows->open = false;
  bot.SaveLog();
  const std::string file = ReadAll(bot.LogFilePath());
  EXPECT_EQ(file.find("s3cret"), std::string::npos) << file;
  EXPECT_NE(file.find("Send Messadge: Url http://***@files.lan/a.iso"), std::string::npos) << file;
  bot.LoadLog();
  int forged = 0;
  for (const std::string& line : bot.ActivityLog())
    forged += line.rfind("07.03.26 09:05:04 - Change control", 0) == 0;
  EXPECT_EQ(forged, 0);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(line.find("s3cret"), std::string::npos);
  }
}

// Whatever the rate, the list and the file stay within 1 MiB and 10,000
// lines, the newest entries kept.
TEST_F(ActivityLog, TheLogStaysWithinItsBoundsOldestFirstOut) {
  Attach();
  const struct {
    const char* name;
    int entries;
    std::size_t length;
  } cases[] = {{"many short", 30000, 20}, {"long ones", 3000, 7000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.entries; ++i)
      bot.AddLogEntry(std::to_string(i) + " " + std::string(c.length, 'x'));
    std::size_t bytes = 0;
    for (const std::string& line : bot.ActivityLog()) bytes += line.size() + 2;
    EXPECT_LE(bot.ActivityLog().size(), TZERoriBot::kLogMaxLines);
    EXPECT_LE(bytes, TZERoriBot::kLogMaxBytes);
    EXPECT_EQ(bot.ActivityLog().back().find(std::to_string(c.entries - 1) + " "), 20u)
        << "the newest is kept";
    bot.SaveLog();
    EXPECT_LE(ReadAll(bot.LogFilePath()).size(), TZERoriBot::kLogMaxBytes);
  }
  // A file grown by an older version loads within the bounds too.
  {
    std::ofstream out(bot.LogFilePath(), std::ios::binary);
    for (int i = 0; i < 50000; ++i) out << "old line " << i << "\r\n";
  }
  bot.LoadLog();
  EXPECT_LE(bot.ActivityLog().size(), TZERoriBot::kLogMaxLines);
  EXPECT_EQ(bot.ActivityLog().back(), "old line 49999");
}

TEST_F(ActivityLog, StrangersAreLoggedShortAndFewAMinuteTheRestCounted) {
  Online();
  const std::string big(7000, 'z');
  for (int i = 0; i < 25; ++i) bot.HandleMessage(std::to_string(i) + big, "666");
  Owner("x" + big);  // the owner is never cut short nor counted
  int logged = 0;
  for (const std::string& line : bot.ActivityLog()) {
    if (line.find("Received message from 666") == std::string::npos) continue;
    ++logged;
    EXPECT_LE(line.size(), 20 + std::string("Received message from 666  Msg:").size() + 200 + 3);
  }
  EXPECT_EQ(logged, 20);
  EXPECT_TRUE(LogHas("Msg:x" + big));
  EXPECT_FALSE(LogHas("not logged"));
  bot.DispatchHostEvent("dm_timer_60", "");
  EXPECT_TRUE(LogHas("Received messages from strangers not logged in the last minute: 5"));
  bot.HandleMessage("next minute", "666");
  EXPECT_TRUE(LogHas("Received message from 666  Msg:next minute"));
  const std::size_t before = bot.ActivityLog().size();
  bot.DispatchHostEvent("dm_timer_60", "");
  EXPECT_EQ(bot.ActivityLog().size(), before) << "no summary for a minute with nothing left out";
}

TEST_F(ActivityLog, SaveTrimsTheOldest51LinesOnlyPastTheLimit) {
  // Lines of 98 characters + CR LF: 2048 of them are 204 800 characters exactly.
  auto writeLog = [&](const std::vector<std::string>& lines) {
    std::ofstream out(bot.LogFilePath(), std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << "\r\n";
  };
  std::vector<std::string> lines(2048, std::string(98, 'x'));
  lines[0] = std::string(98, 'F');
  writeLog(lines);
  Attach();
  bot.SaveLog();
  EXPECT_EQ(bot.ActivityLog().size(), 2048u);
  EXPECT_EQ(ReadAll(bot.LogFilePath()).size(), 204800u);

  lines[0] += "y";                   // one character more
  lines[51] = std::string(98, 'K');  // the first line kept
  writeLog(lines);
  bot.LoadLog();
  bot.SaveLog();
  EXPECT_EQ(bot.ActivityLog().size(), 2048u - 51u);
  EXPECT_EQ(bot.ActivityLog().front(), std::string(98, 'K'));

  writeLog(std::vector<std::string>(3, std::string(100000, 'z')));  // fewer than 51 lines: all go
  bot.LoadLog();
  bot.SaveLog();
  EXPECT_TRUE(bot.ActivityLog().empty());
  EXPECT_EQ(ReadAll(bot.LogFilePath()), "");
}

TEST_F(ActivityLog, UnwritableLogKeepsEntriesAndSaysSoOnce) {
  Attach();
  const std::vector<std::string>& lines = windows->lines;
  windows->open = true;
  bot.SetPluginFolder(dir.Path() + "/missing/");
  bot.AddLogEntry("kept");
  bot.SaveLog();
  bot.SaveLog();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Log file cannot be written"), std::string::npos);
  EXPECT_EQ(lines[0].rfind("09.05.04 - ", 0), 0u);
  EXPECT_TRUE(LogHas("kept"));
  EXPECT_TRUE(LogHas("Log file cannot be written"));

  bot.SetPluginFolder(dir.Path() + "/");
  bot.SaveLog();
  EXPECT_NE(ReadAll(bot.LogFilePath()).find("Log file cannot be written"), std::string::npos);
  EXPECT_EQ(lines.back(), "09.05.04 - Log file written again");

  windows->open = false;  // with the window closed, screen lines vanish
  bot.ShowLine("gone");
  EXPECT_EQ(lines.back(), "09.05.04 - Log file written again");
  windows->open = false;
}

TEST_F(ActivityLog, ScreenLinesOfAMessageMaskTheOwnerChangePassword) {
  Online();
  const std::vector<std::string>& lines = windows->lines;
  windows->open = true;
  bot.HandleMessage("hi pass=hunter2", "99");
  windows->open = false;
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
      {"folder", [](const char* p) { return std::filesystem::create_directory(p) ? 0 : -1; }},
#ifndef _WIN32  // no named pipes in the file system there
      {"pipe", [](const char* p) { return mkfifo(p, 0600); }},
#endif
  };
  for (const auto& [kind, make] : kinds) {
    ASSERT_EQ(make(path.c_str()), 0) << kind;
    bot.AddLogEntry("stale");
    bot.LoadLog();
    EXPECT_TRUE(bot.ActivityLog().empty()) << kind;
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
  EXPECT_LT(bot.ActivityLog().size(), 9000u);
  EXPECT_EQ(bot.ActivityLog().back(), "last");
  EXPECT_EQ(bot.ActivityLog().front(), std::string(1000, 'q')) << "no partial first line";
}

}  // namespace
}  // namespace kestrava::testing
