// End to end under Wine: the scripted OSCAR server and the owner's client
// run here on Linux (127.0.0.1); kestrava-testhost.exe of the 64-bit Windows
// build runs under wine64 with Kestrava.dll. The bot comes online, the
// owner's "help", "list 9" and "addurl" are answered with the exact 1251
// bytes the bot's own texts and formatting give, and the test host loads and
// unloads the DLL twenty times in one process, each time with the bot online
// and one message answered, and no thread of the plug-in left after an
// unload. Needs the Windows build (scripts/build-windows.sh --test).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bot/BotTexts.h"
#include "bot/DownloadFormat.h"
#include "icq/client/ICQClient.h"
#include "platform/CodePage.h"
#include "platform/MainThread.h"
#include "plugin/owner_scene.h"
#include "support/peers.h"

namespace kestrava::testing {
namespace {

constexpr std::uint32_t kBot = OwnerScene::kBot;
constexpr int kRounds = 20;

std::string WinePath(const std::string& linuxPath) {
  std::string p = "Z:" + linuxPath;
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  return p;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class WineHost : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string build = KESTRAVA_WINDOWS_BUILD;
    exe_ = build + "/tests/windows/kestrava-testhost.exe";
    dll_ = build + "/src/plugin/Kestrava.dll";
    // Where every peer must be there (CI), the tools of the Windows build
    // must be too; the build itself comes from scripts/build-windows.sh,
    // which CI runs first.
    wine_ = std::filesystem::exists("/usr/lib/wine/wine64") ? "/usr/lib/wine/wine64" : "";
    const bool mingw = FindPeerProgram("x86_64-w64-mingw32-g++-posix").has_value();
    if (wine_.empty() || !mingw) {
      const char* missing =
          wine_.empty() ? "wine64 (Debian packages wine, wine64)"
                        : "the mingw-w64 compiler (Debian package g++-mingw-w64-x86-64-posix)";
      if (PeersRequired()) FAIL() << missing << " is missing (KESTRAVA_REQUIRE_PEERS=1)";
      GTEST_SKIP() << missing << " is missing";
    }
    if (!std::filesystem::exists(exe_) || !std::filesystem::exists(dll_))
      GTEST_SKIP() << "no Windows build at " << build << " (scripts/build-windows.sh --test)";
    // The Windows build's private prefix, created by its first test.
    setenv("WINEPREFIX", (build + "/wineprefix").c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  }

  // Lines of the test host's output so far.
  std::string Output() const { return ReadFile(log_); }
  bool WaitOutput(const std::string& text, int ms) {
    return PumpMainThreadUntil([&] { return Output().find(text) != std::string::npos; }, ms);
  }

  std::string exe_, dll_, wine_, log_;
};

TEST_F(WineHost, BotOnlineAnswersTheOwnerAndTwentyUnloadsLeaveNoThread) {
  TempDir folder;
  const std::string dll = folder.File("Kestrava.dll");
  std::filesystem::copy_file(dll_, dll);
  OwnerScene scene;
  ASSERT_TRUE(scene.Start(folder.Path(), {"BotOnline", "MessStatDown"}));
  TICQClient& owner = scene.owner;
  std::vector<std::string>& received = scene.received;

  log_ = folder.File("testhost.log");
  ChildProcess host;
  // Timer periods shortened tenfold: the 5-second tick every half second.
  ASSERT_TRUE(host.Start(
      {wine_, exe_, WinePath(dll), WinePath(folder.Path()), std::to_string(kRounds), "10"}, log_));

  const auto waitReplies = [&](std::size_t n) {
    return PumpMainThreadUntil([&] { return received.size() >= n; }, 60000);
  };
  std::vector<double> onlineMs;
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(WaitOutput("round " + std::to_string(round) + " loading", 120000)) << Output();
    const auto loading = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitReplies(1)) << "the bot did not come online\n" << Output();
    onlineMs.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loading)
            .count());
    EXPECT_EQ(received[0], texts::Greeting());
    received.clear();

    owner.SendText(kBot, "help");
    ASSERT_TRUE(waitReplies(1)) << Output();
    EXPECT_EQ(received[0], texts::HelpText());
    if (round == 1) {
      received.clear();
      owner.SendText(kBot, "list 9");
      ASSERT_TRUE(waitReplies(3)) << Output();
      const struct {
        const char* id;
        int state;
        DownloadInfo info;
      } listed[] = {
          {"1", 0, {"", "http://files.lan/linux.iso", "734003200", "367001600", "120", "118"}},
          {"2", 3, {"", "http://files.lan/paused.zip", "1048576", "0", "0", "0"}},
          {"3", 5, {"", "ftp://ftp.lan/done.tar", "2048", "2048", "3", "0"}},
      };
      for (std::size_t i = 0; i < 3; ++i) {
        DownloadInfo info = listed[i].info;
        info.StateText = texts::ListStateName(listed[i].state);
        EXPECT_EQ(received[i], FormatListReply(listed[i].id, info)) << "download " << listed[i].id;
      }
      received.clear();
      owner.SendText(kBot, "addurl http://files.lan/new.iso");
      ASSERT_TRUE(waitReplies(1)) << Output();
      EXPECT_EQ(received[0], texts::DownloadAdded() + "103");
      EXPECT_NE(
          Output().find(
              "action AddingURL <url>http://files.lan/new.iso</url><start>0</start><hidden>1</hidden>"),
          std::string::npos);
    }
    received.clear();
    std::ofstream(folder.File("stop-" + std::to_string(round))) << "stop";
    ASSERT_TRUE(WaitOutput("round " + std::to_string(round) + " unloaded", 60000)) << Output();
    if (HasFailure()) break;
  }
  ASSERT_TRUE(WaitOutput("done failures=", 60000)) << Output();
  const std::string out = Output();
  EXPECT_NE(out.find("done failures=0"), std::string::npos) << out;
  EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
  // The host's count sees the plug-in's threads while it runs (so "none
  // after the unload" means something).
  const auto number = [&out](const std::string& key) {
    const std::size_t at = out.find(key);
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size());
  };
  EXPECT_GT(number("round 1 running threads="), number("threads-after=")) << out;
  // Each round's OpenSettings ran without a display here, where Wine makes
  // no window: the DLL survives it and every unload still passes.
  double sum = 0;
  for (double ms : onlineMs) sum += ms;
  RecordProperty("load_to_online_first_ms",
                 std::to_string(onlineMs.empty() ? 0 : onlineMs.front()));
  std::printf("LoadLibrary to bot online: first %.0f ms, mean %.0f ms over %zu loads\n",
              onlineMs.empty() ? 0.0 : onlineMs.front(),
              onlineMs.empty() ? 0.0 : sum / static_cast<double>(onlineMs.size()), onlineMs.size());
  scene.Stop();
}

}  // namespace
}  // namespace kestrava::testing
