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
// One bot, attached and logged in once, serves every input: building and
// tearing down a bot reads and writes its INI and log files, which would
// make the fuzzer spend its time on files. Before each input the bot is put
// back to the state it had right after its login (see ResetBot), so an input
// does the same thing whatever ran before it, and a crash reproduces alone.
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

// The bot every input runs through, with the host it is attached to and the
// settings it read at its login. Made once and never destroyed, so the exit
// handler that removes the folder can still use it.
struct Fixture {
  std::string folder = MakeFolder();
  ScriptedHost host;
  SilentClient* client = nullptr;  // owned by bot.Client
  TZERoriBot bot;
  BotSettings settings;

  Fixture() {
    {
      TZERoriBot setup;
      setup.PluginFolder = folder;
      SettingsStore store = setup.Settings();
      store.Profile().WriteString("Control", "UINAnsv", std::string(kOwner));
      store.Profile().WriteBool("Messages", "toLogFile", false);
    }
    bot.PluginFolder = folder;
    bot.ClientFactory = [this] {
      auto made = std::make_unique<SilentClient>();
      client = made.get();
      return made;
    };
    bot.AttachToHost(&host);
    bot.DispatchHostEvent("plugin_start", "");
    if (bot.Client && bot.Client->OnLogin) bot.Client->OnLogin();
    if (client == nullptr || bot.ConnectionState != 1) std::abort();
    settings = static_cast<const BotSettings&>(bot);
  }
};

Fixture& Shared() {
  static Fixture* fixture = [] {
    auto* made = new Fixture;
    std::atexit([] { std::filesystem::remove_all(Shared().folder); });
    return made;
  }();
  return *fixture;
}

// Everything an input can change goes back to what it was right after the
// login: the settings (an input turns packet replies on or off, and writes
// them to the INI, which the bot reads only at attach time), the reply queue
// and its counters, the packets kept for an offline spell, the log in memory
// and the client's state.
void ResetBot(Fixture& f) {
  TZERoriBot& bot = f.bot;
  static_cast<BotSettings&>(bot) = f.settings;
  bot.PacketBuffer.clear();
  bot.ConnectionState = 1;
  for (std::string& id : bot.DownloadIds) id.clear();
  bot.HeldMessages.assign(20, std::string());
  bot.HeldCount = 0;
  bot.SentThisMinute = 0;
  bot.ReconnectCountdown = 0;
  // Saving the emptied log also recounts the log's size, which the bound on
  // the log in memory goes by; clearing the list alone would leave the last
  // input's count behind and make this input trim its log early. An empty
  // list has a count of zero already (the last input's minute tick saved it).
  if (!bot.ActivityLog.empty()) {
    bot.ActivityLog.clear();
    bot.SaveLog();
  }
  bot.PendingPackets.clear();
  f.client->online = true;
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
  ResetBot(f);
  TZERoriBot& bot = f.bot;

  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string message(Cut(rest));
  const std::u16string ids = CodePageToUtf16(Cut(rest), CodePage::Win1251);
  f.host.SetAnswers(ids, CodePageToUtf16(Cut(rest), CodePage::Win1251));
  const std::string eventData(rest);

  const std::uint8_t mode = message.empty() ? 0 : static_cast<std::uint8_t>(message[0]);
  bot.MessStatDown = (mode & 1) != 0;
  bot.toLogFile = (mode & 8) != 0;
  if ((mode & 2) != 0) bot.HandleMessage("PacketON", std::string(kOwner));
  if ((mode & 16) != 0) f.client->online = false;
  // "diskspace" probes the machine's mounts and is left to the tests.
  if (!AsksForDiskSpace(message)) bot.HandleMessage(message, std::string(kOwner));
  bot.DispatchHostEvent((mode & 4) != 0 ? "dm_download_added" : "dm_download_state", eventData);
  bot.DispatchHostEvent("dm_timer_5", "");
  // The client is back for the minute tick, which sends what was kept.
  f.client->online = true;
  bot.DispatchHostEvent("dm_timer_60", "");
  // The tick saved this input's log; read it back as the next attach would.
  if ((mode & 32) != 0) bot.LoadLog();
  return 0;
}
