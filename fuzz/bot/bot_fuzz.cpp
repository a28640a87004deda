// Arbitrary owner messages and host replies through the bot.
//
// The input is cut at its first three zero bytes into: the owner's message
// (Windows-1251 bytes, as the ICQ client hands it over), the host's answer to
// "GetDownloadIDsList", its answer to "GetDownloadInfoByID", and the data of a
// download event. Each input gets a fresh bot, attached and logged in, with
// download notices and packet replies chosen by the first byte of the
// message; a minute tick then flushes what the reply queue holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "bot/ZERoriBot.h"
#include "platform/codepage.h"
#include "plugin/DMPluginIntf.h"

namespace {

using namespace kestrava;

constexpr std::string_view kOwner = "424242";

// A host that answers the two queries with the input's texts.
class ScriptedHost final : public IDMInterface {
 public:
  std::string ids;
  std::string info;

  HRESULT KESTRAVA_STDCALL QueryInterface(const GUID& iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDMInterface) {
      *object = static_cast<IDMInterface*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG KESTRAVA_STDCALL AddRef() override { return 1; }
  ULONG KESTRAVA_STDCALL Release() override { return 1; }
  HRESULT KESTRAVA_STDCALL PerformAction(BSTR action, BSTR, BSTR* reply) override {
    if (reply == nullptr) return E_POINTER;
    const std::u16string name = BstrToU16(action);
    const std::string* answer = nullptr;
    if (name == u"GetDownloadIDsList") answer = &ids;
    if (name == u"GetDownloadInfoByID") answer = &info;
    *reply = answer == nullptr || answer->empty()
                 ? nullptr
                 : BstrFromU16(CodePageToUtf16(*answer, CodePage::Win1251));
    return S_OK;
  }
};

// Always logged in; sends go nowhere.
class SilentClient final : public BotClient {
 public:
  bool SignedOn() const override { return true; }
  std::string LastErrorText() const override { return {}; }
  void SignOn(std::uint32_t, bool) override {}
  void SignOff() override {}
  void SendText(std::uint32_t, const std::string&) override {}
  void ChangeStatus(std::uint32_t) override {}
  void KeepSessionAlive() override {}
};

// Writes the INI with the owner's number (again after an owner change).
void WriteSettings(const std::string& folder) {
  TZERoriBot setup;
  setup.PluginFolder = folder;
  SettingsStore store = setup.Settings();
  store.Profile().WriteString("Control", "UINAnsv", std::string(kOwner));
  // The log stays in memory: the fuzzer must not spend its time on files.
  store.Profile().WriteBool("Messages", "toLogFile", false);
}

// Made once and kept to the very end (never destroyed, so the exit handler
// that removes the folder can still read its name).
const std::string& Folder() {
  static const std::string* folder = [] {
    char pattern[] = "/tmp/kestrava-bot-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    auto* path = new std::string(std::string(made) + "/");
    WriteSettings(*path);
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return path;
  }();
  return *folder;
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string message(Cut(rest));
  ScriptedHost host;
  host.ids = std::string(Cut(rest));
  host.info = std::string(Cut(rest));
  const std::string eventData(rest);

  TZERoriBot bot;
  bot.PluginFolder = Folder();
  bot.ClientFactory = [] { return std::make_unique<SilentClient>(); };
  bot.AttachToHost(&host);
  bot.DispatchHostEvent("plugin_start", "");
  if (bot.Client && bot.Client->OnLogin) bot.Client->OnLogin();
  const std::uint8_t mode = message.empty() ? 0 : static_cast<std::uint8_t>(message[0]);
  bot.MessStatDown = (mode & 1) != 0;
  if ((mode & 2) != 0) bot.HandleMessage("PacketON", std::string(kOwner));
  // "diskspace" probes the machine's mounts and is left to the tests.
  if (!AsksForDiskSpace(message)) bot.HandleMessage(message, std::string(kOwner));
  bot.DispatchHostEvent((mode & 4) != 0 ? "dm_download_added" : "dm_download_state", eventData);
  bot.DispatchHostEvent("dm_timer_5", "");
  bot.DispatchHostEvent("dm_timer_60", "");
  const bool ownerChanged = bot.UINAnsv != kOwner;
  bot.PrepareForUnload();
  if (ownerChanged) WriteSettings(Folder());
  return 0;
}
