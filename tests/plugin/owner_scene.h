// The scene of the tests that load the plug-in library again and again: the
// scripted OSCAR server with the bot's and the owner's accounts, the bot's
// settings written to the library's folder, and the owner signed on with a
// client of its own, collecting what the bot sends.
//
// Thread: the main thread (the test's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "icq/client/ICQClient.h"
#include "sim/OscarServer.h"

namespace kestrava::testing {

struct OwnerScene {
  static constexpr std::uint32_t kBot = 100001;
  static constexpr std::uint32_t kOwner = 200002;

  // Starts the server, writes the bot's INI into `folder` with the given
  // "Messages" switches on, and signs the owner on. False when any step fails.
  bool Start(const std::string& folder, const std::vector<const char*>& messageSwitches);
  // Signs the owner off and stops the server.
  void Stop();

  OscarServer server;
  TICQClient owner;
  std::vector<std::string> received;
};

}  // namespace kestrava::testing
