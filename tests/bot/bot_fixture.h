// Fixture of the bot's unit tests: a TZERoriBot attached to a FakeHost, its
// files in a temporary folder, its ICQ client replaced by a scripted
// stand-in that records what the bot makes it do and lets the test decide
// whether it is logged in. The local clock is pinned.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plugin/HostPort.h"
#include "bot/ZERoriBot.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "support/fake_host.h"
#include "support/peers.h"

namespace kestrava::testing {

struct SentMessage {
  std::uint32_t uin;
  std::string text;
};

class ScriptedClient final : public BotClient {
 public:
  bool signedOn = false;
  std::string lastError;
  std::vector<SentMessage> sent;
  std::vector<std::uint32_t> statuses;
  int keepAlives = 0;
  int signOns = 0;
  int signOffs = 0;
  // When above 0: the connection drops after this many more messages.
  int dropAfterSends = 0;

  bool SignedOn() const override { return signedOn; }
  std::string LastErrorText() const override { return lastError; }
  void SignOn(std::uint32_t, bool) override {
    ++signOns;
    signedOn = false;
  }
  void SignOff() override {
    ++signOffs;
    signedOn = false;
    if (OnConnectionFailed) OnConnectionFailed();
  }
  void SendText(std::uint32_t uin, const std::string& text) override {
    if (!signedOn) return;
    sent.push_back({uin, text});
    if (dropAfterSends > 0 && --dropAfterSends == 0) signedOn = false;
  }
  void ChangeStatus(std::uint32_t status) override {
    if (signedOn) statuses.push_back(status);
  }
  void KeepSessionAlive() override {
    if (signedOn) ++keepAlives;
  }
  void SendAuthRequest(std::uint32_t uin, const std::string& reason) override {
    if (signedOn) authRequests.push_back({uin, reason});
  }
  std::vector<SentMessage> authRequests;

  // The login completes: the bot's OnLogin runs.
  void CompleteLogin() {
    signedOn = true;
    if (OnLogin) OnLogin();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const SentMessage& m : sent) out.push_back(m.text);
    return out;
  }
};

// Stands in for the settings windows: records the screen lines it is given
// while `open`.
class ScriptedWindows final : public SettingsWindowPort {
 public:
  bool open = false;
  std::vector<Language> opened;  // the language of each Open
  std::vector<std::string> lines;
  std::vector<int> pictures;
  void Open(Language language) override {
    open = true;
    opened.push_back(language);
  }
  bool IsOpen() const override { return open; }
  void AppendScreenLine(const std::string& line) override { lines.push_back(line); }
  void ShowConnectionState(int state) override { pictures.push_back(state); }
  void CloseAll() override { open = false; }
};

inline std::string A(std::string_view utf8) { return AnsiText(utf8); }

class BotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLocalTimeSourceForTesting([] {
      LocalDateTime t;
      t.year = 2026;
      t.month = 3;
      t.day = 7;
      t.hour = 9;
      t.minute = 5;
      t.second = 4;
      return t;
    });
    bot.SetPluginFolder(dir.Path() + "/");
    bot.SetClientFactory([this] {
      auto c = std::make_unique<ScriptedClient>();
      client = c.get();
      return std::unique_ptr<BotClient>(std::move(c));
    });
  }
  void TearDown() override { SetLocalTimeSourceForTesting({}); }

  // Writes the INI the way the settings window would, then attaches.
  void Attach(bool toLogFile = true) {
    SettingsStore store = bot.Settings();
    store.Profile().WriteString("Control", "UINAnsv", kOwner);
    store.Profile().WriteBool("Messages", "toLogFile", toLogFile);
    bot.AttachToHost(&hostPort);
  }
  // Attached, started and logged in.
  void Online(bool toLogFile = true) {
    Attach(toLogFile);
    bot.DispatchHostEvent("plugin_start", "");
    client->CompleteLogin();
    client->sent.clear();
    host.actions.clear();
  }
  // Changes one setting the way the settings windows do (in the INI file)
  // and has the bot read its settings again.
  void SetText(std::string_view section, std::string_view key, std::string_view value) {
    ASSERT_TRUE(bot.Settings().Profile().WriteString(section, key, value));
    bot.ReadSettings();
  }
  void SetSwitch(std::string_view section, std::string_view key, bool on) {
    SetText(section, key, on ? "1" : "0");
  }
  void SetSecret(std::string_view section, std::string_view key, SecretKind kind,
                 std::string_view plain) {
    ASSERT_TRUE(bot.Settings().WriteSecret(section, key, kind, plain));
    bot.ReadSettings();
  }
  // The host's minute tick: the count of replies sent starts again (and
  // held replies are flushed).
  void NextMinute() { bot.DispatchHostEvent("dm_timer_60", ""); }
  // A message from the owner.
  void Owner(std::string_view utf8) { bot.HandleMessage(A(utf8), std::string(kOwner)); }
  bool LogHas(std::string_view text) const {
    for (const std::string& line : bot.ActivityLog()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  static constexpr std::string_view kOwner = "424242";
  TempDir dir;
  FakeHost host;
  HostPort hostPort{&host};
  ScriptedWindows* windows = nullptr;
  TZERoriBot bot{BotParts{{}, [this](TZERoriBot&) {
                            auto w = std::make_unique<ScriptedWindows>();
                            windows = w.get();
                            return std::unique_ptr<SettingsWindowPort>(std::move(w));
                          }}};
  ScriptedClient* client = nullptr;
};

}  // namespace kestrava::testing
