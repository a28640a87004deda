// Arbitrary owner messages and host replies through the bot.
//
// The input is cut at its first three zero bytes into: the owner's message
// (Windows-1251 bytes, as the ICQ client hands it over), the host's answer to
// "GetDownloadIDsList", its answer to "GetDownloadInfoByID", and the data of a
// download event. The first byte of the message chooses, bit by bit, download
// notices (1), packet replies (2), an added rather than a changed download
// (4), the log of sent replies (8), a client that has dropped offline (16)
// and reading back the log file the minute tick wrote (32). Five- and
// one-minute ticks then flush what the reply queue holds.
//
// Each input gets a new bot, attached and logged in, so an input does the
// same thing whatever ran before it and a crash reproduces alone. Its INI
// file is one of four written once (one per combination of the settings the
// first byte chooses), in a folder in memory where the machine has one, and
// the log file is removed before each attach, so the files cost little.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "bot/BotHost.h"
#include "bot/ZERoriBot.h"
#include "platform/CodePage.h"

namespace {

using namespace kestrava;

constexpr std::string_view kOwner = "424242";

// A host that answers the two queries with the input's texts. A "list" asks
// for up to 301 infos; they get the input's text until kInfoBudget
// characters went out, then find no download. The budget still fills the
// held replies and the packets kept offline past their bounds, and the list
// still runs its whole length, but an input no longer converts the same 4 KB
// text 301 times.
//
// It is the bot's host port itself: the answers are the 8-bit texts the
// plug-in's port would hand over for a host holding the input's texts in
// UTF-16, converted once per input (SetAnswers) rather than once per query,
// which made a third of the run time of a list input.
class ScriptedHost final : public BotHost {
 public:
  static constexpr std::size_t kInfoBudget = 128 * 1024;
  std::size_t infoSent = 0;

  // `ids` and `info` as the host holds them; the budget counts the info's
  // UTF-16 characters.
  void SetAnswers(const std::u16string& ids, const std::u16string& info) {
    ids_ = Utf16ToSystemAnsi(ids);
    info_ = Utf16ToSystemAnsi(info);
    infoUnits_ = info.size();
    infoSent = 0;
  }

  std::string PerformAction(std::string_view action, std::string_view) override {
    if (action == "GetDownloadIDsList") return ids_;
    if (action == "GetDownloadInfoByID" && infoSent + infoUnits_ <= kInfoBudget) {
      infoSent += infoUnits_;
      return info_;
    }
    return {};
  }

 private:
  std::string ids_;
  std::string info_;
  std::size_t infoUnits_ = 0;
};

// Logged in unless the input says otherwise; sends go nowhere.
class SilentClient final : public BotClient {
 public:
  bool online = true;

  bool SignedOn() const override { return online; }
  std::string LastErrorText() const override { return {}; }
  void SignOn(std::uint32_t, bool) override {}
  void SignOff() override {}
  void SendText(std::uint32_t, const std::string&) override {}
  void ChangeStatus(std::uint32_t) override {}
  void KeepSessionAlive() override {}
};

// The folder of the INI and log files: in memory where the machine has
// /dev/shm, so that the minute tick's log save costs no disk writes.
std::string MakeFolder() {
  std::string pattern = std::filesystem::is_directory("/dev/shm")
                            ? "/dev/shm/kestrava-bot-fuzz-XXXXXX"
                            : "/tmp/kestrava-bot-fuzz-XXXXXX";
  const char* made = mkdtemp(pattern.data());
  if (made == nullptr) std::abort();
  return std::string(made) + "/";
}

// The folders of the four settings combinations, each with its INI file,
// and the host every input's bot is attached to. Made once and never
// destroyed, so the exit handler that removes the folders can still use it.
struct Fixture {
  std::string folders[4];
  ScriptedHost host;

  Fixture() {
    for (int combination = 0; combination < 4; ++combination) {
      folders[combination] = MakeFolder();
      TZERoriBot setup;
      setup.SetPluginFolder(folders[combination]);
      SettingsStore store = setup.Settings();
      store.Profile().WriteString("Control", "UINAnsv", std::string(kOwner));
      store.Profile().WriteBool("Messages", "MessStatDown", (combination & 1) != 0);
      store.Profile().WriteBool("Messages", "toLogFile", (combination & 2) != 0);
    }
  }
};

Fixture& Shared() {
  static Fixture* fixture = [] {
    auto* made = new Fixture;
    std::atexit([] {
      for (const std::string& folder : Shared().folders) std::filesystem::remove_all(folder);
    });
    return made;
  }();
  return *fixture;
}

bool AsksForDiskSpace(const std::string& message) {
  std::string lower = message;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find("diskspace") != std::string::npos;
}

std::string_view Cut(std::string_view& rest) {
  const std::size_t zero = rest.find('\0');
  const std::string_view part = rest.substr(0, zero);
  rest = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
  return part;
}

}  // namespace

// A "list" input makes up to 301 host queries and replies, a few megabytes
// of short-lived strings. With AddressSanitizer's default 256 MB quarantine
// every input touches fresh pages, which costs a third of the run time and
// holds half a gigabyte; 16 MB still keeps the memory an input freed out of
// reuse for that input's own life. ASAN_OPTIONS set by the caller still win.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fixture& f = Shared();

  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string message(Cut(rest));
  const std::u16string ids = CodePageToUtf16(Cut(rest), CodePage::Win1251);
  f.host.SetAnswers(ids, CodePageToUtf16(Cut(rest), CodePage::Win1251));
  const std::string eventData(rest);
  const std::uint8_t mode = message.empty() ? 0 : static_cast<std::uint8_t>(message[0]);

  // Download notices (1) and the log of sent replies (8) are settings.
  TZERoriBot bot;
  bot.SetPluginFolder(f.folders[((mode & 1) != 0 ? 1 : 0) | ((mode & 8) != 0 ? 2 : 0)]);
  std::filesystem::remove(bot.LogFilePath());
  SilentClient* client = nullptr;
  bot.SetClientFactory([&client] {
    auto made = std::make_unique<SilentClient>();
    client = made.get();
    return made;
  });
  bot.AttachToHost(&f.host);
  bot.DispatchHostEvent("plugin_start", "");
  if (client == nullptr || !client->OnLogin) std::abort();
  client->OnLogin();
  if (bot.ConnectionState() != BotConnection::Online) std::abort();

  if ((mode & 2) != 0) bot.HandleMessage("PacketON", std::string(kOwner));
  if ((mode & 16) != 0) client->online = false;
  // "diskspace" probes the machine's mounts and is left to the tests.
  if (!AsksForDiskSpace(message)) bot.HandleMessage(message, std::string(kOwner));
  bot.DispatchHostEvent((mode & 4) != 0 ? "dm_download_added" : "dm_download_state", eventData);
  bot.DispatchHostEvent("dm_timer_5", "");
  // The client is back for the minute tick, which sends what was kept.
  client->online = true;
  bot.DispatchHostEvent("dm_timer_60", "");
  // The tick saved this input's log; read it back as the next attach would.
  if ((mode & 32) != 0) bot.LoadLog();
  // A "packet" command wrote its mode to the INI file; the next input
  // starts from the file as it was.
  if (bot.CurrentSettings().UsePacketMetod) bot.Settings().WritePacketMode(false);
  return 0;
}
