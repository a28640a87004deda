// End to end under Wine: the scripted OSCAR server and the owner's client
// run here on Linux (127.0.0.1); kestrava-testhost.exe of each Windows build
// runs under Wine with its Kestrava.dll: the 64-bit build under wine64, the
// 32-bit build under wine32's loader in a 32-bit prefix. The test host calls
// as the real host's compiler does, with the hidden result pointer of a text
// method before the object (result-first) or after it (object-first), and
// its PerformAction leaves a negative value in the return register. In
// either order the DLL answers its identity, the bot comes online, the
// owner's "help", "list 9" and "addurl" are answered with the exact 1251
// bytes the bot's own texts and formatting give (the list shows the host's
// downloads), and the DLL unloads with no thread of it left; result-first,
// the host loads and unloads it twenty times in one process, each time with
// the bot online and one message answered. Needs the Windows builds (scripts/build-windows.sh
// --test); where every peer is required (CI), a missing build or a Wine that cannot start fails the
// test.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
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

// One Windows build and the Wine that runs it.
struct WineTarget {
  const char* name;
  const char* build;   // the build tree of scripts/build-windows.sh
  const char* loader;  // Wine's loader for programs of this width
  const char* loaderPackages;
  const char* compiler;  // the cross compiler that made the build
  const char* compilerPackage;
  const char* wineArch;  // WINEARCH of the build's prefix, or null
};

const WineTarget kTargets[] = {
    {"x64", KESTRAVA_WINDOWS_BUILD, "/usr/lib/wine/wine64", "wine, wine64",
     "x86_64-w64-mingw32-g++-posix", "g++-mingw-w64-x86-64-posix", nullptr},
    {"x86", KESTRAVA_WINDOWS_BUILD_X86, "/usr/lib/wine/wine",
     "wine32:i386, through scripts/setup-wine32.sh", "i686-w64-mingw32-g++-posix",
     "g++-mingw-w64-i686-posix", "win32"},
};

// Names the build in gtest's messages.
void PrintTo(const WineTarget& target, std::ostream* os) { *os << target.name; }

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

// Runs `loader --version`; empty when it started, else what it said.
std::string LoaderStartFailure(const std::string& loader) {
  FILE* pipe = popen((loader + " --version 2>&1").c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  const int status = pclose(pipe);
  if (status == 0) return {};
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out.empty() ? "exit status " + std::to_string(status) : out;
}

class WineHost : public ::testing::TestWithParam<WineTarget> {
 protected:
  void SetUp() override {
    const WineTarget& target = GetParam();
    const std::string build = target.build;
    exe_ = build + "/tests/windows/kestrava-testhost.exe";
    dll_ = build + "/src/plugin/Kestrava.dll";
    // Where every peer must be there (CI), the tools and the Windows build
    // must be too: the build comes from scripts/build-windows.sh --test,
    // which CI runs before this suite.
    std::string missing;
    if (!std::filesystem::exists(target.loader))
      missing = std::string(target.loader) + " (Debian packages " + target.loaderPackages + ")";
    else if (!FindPeerProgram(target.compiler))
      missing =
          std::string("the mingw-w64 compiler (Debian package ") + target.compilerPackage + ")";
    else if (const std::string failure = LoaderStartFailure(target.loader); !failure.empty())
      missing = std::string("a Wine loader that starts: ") + target.loader + " --version says " +
                failure +
                (failure.find("Exec format error") != std::string::npos
                     ? " (this machine cannot run 32-bit programs: the kernel refuses them and no "
                       "emulator is registered for them; scripts/setup-wine32.sh registers one)"
                     : "");
    else if (!std::filesystem::exists(exe_) || !std::filesystem::exists(dll_))
      missing = "the " + std::string(target.name) + " Windows build at " + build +
                " (scripts/build-windows.sh --test)";
    if (!missing.empty()) {
      if (PeersRequired()) FAIL() << "missing " << missing << " (KESTRAVA_REQUIRE_PEERS=1)";
      GTEST_SKIP() << "missing " << missing;
    }
    wine_ = target.loader;
    // The Windows build's private prefix, created by its first test.
    setenv("WINEPREFIX", (build + "/wineprefix").c_str(), 1);
    if (target.wineArch != nullptr) {
      setenv("WINEARCH", target.wineArch, 1);
    } else {
      unsetenv("WINEARCH");
    }
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  }

  // Lines of the test host's output so far.
  std::string Output() const { return ReadFile(log_); }
  bool WaitOutput(const std::string& text, int ms) {
    return PumpMainThreadUntil([&] { return Output().find(text) != std::string::npos; }, ms);
  }

  void RunRounds(int rounds, const std::string& order);

  std::string exe_, dll_, wine_, log_;
};

// Runs the test host for `rounds` loads with text calls in `order`.
void WineHost::RunRounds(int rounds, const std::string& order) {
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
      {wine_, exe_, WinePath(dll), WinePath(folder.Path()), std::to_string(rounds), "10", order},
      log_));

  const auto waitReplies = [&](std::size_t n) {
    return PumpMainThreadUntil([&] { return received.size() >= n; }, 60000);
  };
  std::vector<double> onlineMs;
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(WaitOutput("round " + std::to_string(round) + " loading", 120000)) << Output();
    const auto loading = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitReplies(1)) << "the bot did not come online\n" << Output();
    onlineMs.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loading)
            .count());
    EXPECT_EQ(received[0], texts::Text(texts::Phrase::Greeting, Language::Russian));
    received.clear();

    owner.SendText(kBot, "help");
    ASSERT_TRUE(waitReplies(1)) << Output();
    EXPECT_EQ(received[0], texts::HelpText(Language::Russian));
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
        info.StateText = texts::ListStateName(listed[i].state, Language::Russian);
        EXPECT_EQ(received[i], FormatListReply(listed[i].id, info, Language::Russian))
            << "download " << listed[i].id;
      }
      received.clear();
      owner.SendText(kBot, "addurl http://files.lan/new.iso");
      ASSERT_TRUE(waitReplies(1)) << Output();
      EXPECT_EQ(received[0], texts::Text(texts::Phrase::DownloadAdded, Language::Russian) + "103");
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
  // Wine's console may end the lines with CR LF.
  std::string out = Output();
  out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
  EXPECT_NE(out.find("done failures=0"), std::string::npos) << out;
  EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
  EXPECT_NE(out.find("text calls " + order), std::string::npos) << out;
  // Every round's identity answers, each into a variable that held a text.
  const std::string answers[] = {
      "answer IdentifierText={0F15864E-CCC4-4E8E-9666-EECC17DC4B60}\n",
      "answer ShortName=Kestrava\n",
      std::string("answer VersionText=") + KESTRAVA_PROJECT_VERSION + "\n",
      "answer MakerContact=support@kestrava.org\n",
      "answer MakerHomePage=https://kestrava.org/\n",
      "answer LegalNotice=Copyright (C) 2026 The Kestrava developers\n",
      "answer RequiredHostVersion=5.0.2\n",
      "answer DescriptionFor(english)=Kestrava\n",
      "answer DescriptionFor(russian)=Плагин для управления закачками через аську.  Отправьте "
      "сообщение \"help\" для получения поддерживаемых команд\n"};
  for (const std::string& answer : answers) {
    std::size_t seen = 0;
    for (std::size_t at = out.find(answer); at != std::string::npos; at = out.find(answer, at + 1))
      ++seen;
    EXPECT_EQ(seen, static_cast<std::size_t>(rounds)) << answer << out;
  }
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
  std::printf("%s, %s: LoadLibrary to bot online: first %.0f ms, mean %.0f ms over %zu loads\n",
              GetParam().name, order.c_str(), onlineMs.empty() ? 0.0 : onlineMs.front(),
              onlineMs.empty() ? 0.0 : sum / static_cast<double>(onlineMs.size()), onlineMs.size());
  scene.Stop();
}

TEST_P(WineHost, ResultFirstHostTwentyLoadsEachOnlineAnsweringAndLeavingNoThread) {
  RunRounds(20, "result-first");
}

TEST_P(WineHost, ObjectFirstHostAnswersIdentityListsDownloadsAndUnloads) {
  RunRounds(2, "object-first");
}

INSTANTIATE_TEST_SUITE_P(Builds, WineHost, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<WineTarget>& target) {
                           return std::string(target.param.name);
                         });

}  // namespace
}  // namespace kestrava::testing
