// StandInClient: the ICQ client of the settings windows' tests. It records
// each login the bot starts, with the settings it was given, and connects
// nowhere.
#pragma once

#include <cstdint>
#include <string>

#include "bot/BotClient.h"

namespace kestrava::testing {

class StandInClient final : public BotClient {
 public:
  bool signedOn = false;
  int signOns = 0;
  std::uint32_t uinAtSignOn = 0;
  std::string serverAtSignOn;

  bool SignedOn() const override { return signedOn; }
  std::string LastErrorText() const override { return {}; }
  void SignOn(std::uint32_t, bool) override {
    ++signOns;
    uinAtSignOn = UIN;
    serverAtSignOn = Connection.Server;
  }
  void SignOff() override {
    signedOn = false;
    if (OnConnectionFailed) OnConnectionFailed();
  }
  void SendText(std::uint32_t, const std::string&) override {}
  void ChangeStatus(std::uint32_t) override {}
  void KeepSessionAlive() override {}
};

}  // namespace kestrava::testing
