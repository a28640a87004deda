// A stranger floods the bot: the whole bot (the real ICQ client, the
// scripted OSCAR server relaying on loopback) receives N messages of B bytes
// from a UIN that is not its owner, with the log setting on and a minute
// tick (log save, strangers' summary) every T messages. Prints the resident
// memory before and after the flood, its peak, and the log's size in memory
// and on disk. Not a test: run by hand, figures in docs/PERFORMANCE.md.
//
//   bench_bot_flood [messages=20000] [bytes=7000] [messages per minute tick=1000]
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "plugin/HostPort.h"
#include "bot/ZERoriBot.h"
#include "icq/client/ICQClient.h"
#include "platform/MainThread.h"
#include "support/fake_host.h"
#include "plugin/ICQClientAdapter.h"
#include "sim/OscarServer.h"

namespace {

using namespace kestrava;

constexpr std::uint32_t kBot = 100001;
constexpr std::uint32_t kStranger = 300003;
constexpr int kWaitMs = 30000;

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == std::string(field) + ":") {
      long v = 0;
      in >> v;
      return v;
    }
    std::getline(in, key);
  }
  return -1;
}

long FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? static_cast<long>(in.tellg()) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const long messages = argc > 1 ? std::atol(argv[1]) : 20000;
  const std::size_t bytes = argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : 7000;
  const long perTick = argc > 3 ? std::atol(argv[3]) : 1000;

  testing::OscarServer server;
  testing::OscarServerOptions options;
  options.autoMode = true;
  server.SetOptions(options);
  if (!server.Start()) {
    std::fprintf(stderr, "cannot start the scripted server\n");
    return 1;
  }
  server.AddAccount(kBot, "bot-pw");
  server.AddAccount(kStranger, "other-pw");

  char folderTemplate[] = "/tmp/kestrava-flood-XXXXXX";
  if (mkdtemp(folderTemplate) == nullptr) return 1;
  const std::string folder = std::string(folderTemplate) + "/";

  testing::FakeHost host;
  HostPort hostPort(&host);
  TZERoriBot bot;
  bot.SetPluginFolder(folder);
  bot.SetClientFactory([] { return MakeICQClient(); });
  {
    SettingsStore ini = bot.Settings();
    ini.Profile().WriteInteger("ICQ", "UIN", static_cast<int>(kBot));
    ini.WriteSecret("ICQ", "Pass", SecretKind::IcqPassword, "bot-pw");
    ini.Profile().WriteString("ICQ", "Server", "127.0.0.1");
    ini.Profile().WriteInteger("ICQ", "Port", server.LoginPort());
    ini.Profile().WriteString("Control", "UINAnsv", "200002");
    ini.Profile().WriteBool("Messages", "toLogFile", true);
  }
  bot.AttachToHost(&hostPort);
  bot.DispatchHostEvent("plugin_start", "");
  if (!PumpMainThreadUntil([&] { return bot.Client()->SignedOn(); }, kWaitMs)) {
    std::fprintf(stderr, "the bot did not log in\n");
    return 1;
  }
  // Count what reaches the bot, then hand it on.
  long received = 0;
  auto handler = bot.Client()->OnMessageRecv;
  bot.Client()->OnMessageRecv = [&](const std::string& msg, const std::string& uin) {
    ++received;
    handler(msg, uin);
  };

  TICQClient stranger;
  stranger.SetUIN(kStranger);
  stranger.SetPassword("other-pw");
  stranger.SetICQServer("127.0.0.1");
  stranger.SetICQPort(server.LoginPort());
  stranger.SetDisableDirectConnections(true);
  stranger.SignOn(0, false);
  if (!PumpMainThreadUntil([&] { return stranger.SignedOn(); }, kWaitMs)) return 1;

  const std::string body(bytes, 'F');
  long nextTick = perTick;
  auto flood = [&](long count) {
    const long base = received;
    for (long i = 0; i < count; ++i) {
      stranger.SendText(kBot, std::to_string(i) + "\r\n" + body);
      // Keep the in-process server's buffers small: wait for the bot every 50.
      // The server records every frame for tests; drop the records too.
      if (i % 50 == 49 || i == count - 1) {
        PumpMainThreadUntil([&] { return received >= base + i + 1; }, kWaitMs);
        server.ClearFrames();
      }
      while (perTick > 0 && received >= nextTick) {
        bot.DispatchHostEvent("dm_timer_60", "");
        nextTick += perTick;
      }
    }
  };

  flood(500);  // warm-up: buffers, allocator pools, the log's first trims
  bot.DispatchHostEvent("dm_timer_60", "");
  const long rssBefore = StatusKiB("VmRSS");
  const long start = received;
  flood(messages);
  bot.DispatchHostEvent("dm_timer_60", "");
  const long rssAfter = StatusKiB("VmRSS");
  const long hwm = StatusKiB("VmHWM");

  std::size_t logBytes = 0;
  for (const std::string& line : bot.ActivityLog()) logBytes += line.size() + 2;
  std::printf("messages received:        %ld of %ld (%zu bytes each)\n", received - start, messages,
              bytes);
  std::printf("resident before / after:  %ld KiB / %ld KiB (growth %ld KiB)\n", rssBefore, rssAfter,
              rssAfter - rssBefore);
  std::printf("resident peak (VmHWM):    %ld KiB\n", hwm);
  std::printf("log in memory:            %zu lines, %zu bytes (bounds %zu lines, %zu bytes)\n",
              bot.ActivityLog().size(), logBytes, TZERoriBot::kLogMaxLines,
              TZERoriBot::kLogMaxBytes);
  std::printf("log file:                 %ld bytes\n", FileBytes(bot.LogFilePath()));

  bot.PrepareForUnload();
  stranger.SignOff();
  server.Stop();
  std::remove(bot.LogFilePath().c_str());
  std::remove((folder + "Kestrava.INI").c_str());
  rmdir(folderTemplate);
  return received - start == messages ? 0 : 2;
}
