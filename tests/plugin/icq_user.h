// An ICQ user on the scripted OSCAR server, as the plug-in tests play the
// bot's owner and strangers: a TICQClient without direct connections that
// records the messages it receives and the authorization requests and
// grants it is told of.
//
// Thread: the test (main) thread; waiting pumps it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "icq/client/ICQClient.h"
#include "platform/MainThread.h"

namespace kestrava::testing {

class IcqUser {
 public:
  static constexpr int kWaitMs = 10000;

  IcqUser(std::uint32_t uin, const std::string& password, std::uint16_t port) {
    client.SetUIN(uin);
    client.SetPassword(password);
    client.SetICQServer("127.0.0.1");
    client.SetICQPort(port);
    client.SetDisableDirectConnections(true);
    client.OnMessageRecv = [this](TICQClient*, const std::string& msg, const std::string& from) {
      received.push_back(msg);
      senders.push_back(from);
    };
    client.OnAuthRequest = [this](TICQClient*, const std::string& from, const std::string& reason) {
      requests.push_back(from + " " + reason);
    };
    client.OnAuthResponse = [this](TICQClient*, const std::string& from, bool granted,
                                   const std::string&) {
      if (granted) grants.push_back(from);
    };
  }
  bool SignOn() {
    client.SignOn(0, false);
    return PumpMainThreadUntil([this] { return client.SignedOn(); }, kWaitMs);
  }
  bool WaitFor(std::size_t count) {
    return PumpMainThreadUntil([&] { return received.size() >= count; }, kWaitMs);
  }

  TICQClient client;
  std::vector<std::string> received;
  std::vector<std::string> senders;
  std::vector<std::string> requests;  // "<UIN> <reason>"
  std::vector<std::string> grants;    // UINs
};

}  // namespace kestrava::testing
