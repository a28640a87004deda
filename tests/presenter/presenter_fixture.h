// Fixture of the tests of what the settings windows do: a bot whose INI file
// lives in a temporary folder, whose ICQ client is a stand-in that records
// the logins it is asked for, and whose windows are FakeWindows; helpers
// that open the windows as the host and the user do and read the INI file's
// bytes.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bot/ZERoriBot.h"
#include "form/form_fixture.h"
#include "presenter/fake_windows.h"
#include "presenter/stand_in_client.h"
#include "support/peers.h"

namespace kestrava::testing {

class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.Path().empty());
    MakeBot();
  }
  // A new bot in place of the fixture's one.
  void MakeBot() {
    bot = std::make_unique<TZERoriBot>(
        BotParts{{}, [this](TZERoriBot& b) { return std::make_unique<FakeWindows>(b, scene); }});
    bot->SetPluginFolder(dir.Path() + "/");
    bot->SetClientFactory([this] {
      auto c = std::make_unique<StandInClient>();
      client = c.get();
      return std::unique_ptr<BotClient>(std::move(c));
    });
    bot->AttachToHost(nullptr);  // reads the (still missing) INI file, makes the client
  }
  // The bot's connection state as a login or a failure leaves it.
  void SetOnline(bool online) {
    client->signedOn = online;
    if (online) bot->HandleLogin();
    else bot->HandleConnectionFailed();
  }

  FakeWindows& Windows() const { return static_cast<FakeWindows&>(*bot->Windows()); }
  SettingsWindowPresenter& SettingsPresenter() const { return *Windows().SettingsPresenter(); }

  // What the host's OpenSettings does; the open settings window.
  FakeView& OpenSettings() {
    bot->OpenSettingsWindow();
    FakeView* window = Windows().Settings();
    if (window == nullptr) throw std::logic_error("no settings window");
    return *window;
  }
  // The settings window's "connection settings" button.
  FakeView& OpenConnection() {
    FakeView* settings = Windows().Settings();
    (settings != nullptr ? *settings : OpenSettings()).Click("btSetupProxy");
    FakeView* window = Windows().Connection();
    if (window == nullptr) throw std::logic_error("no connection window");
    return *window;
  }
  void CloseWindows() { Windows().CloseAll(); }

  // The bot's INI file (also once the bot is gone).
  SettingsStore Store() const { return SettingsStore::InFolder(dir.Path() + "/"); }
  std::string Ini() const { return FileBytes(Store().Path()); }
  void WriteIni(const std::string& bytes) const {
    std::ofstream(Store().Path(), std::ios::binary | std::ios::trunc) << bytes;
  }

  FakeScene scene;
  TempDir dir;
  std::unique_ptr<TZERoriBot> bot;
  StandInClient* client = nullptr;
};

}  // namespace kestrava::testing
