// HostPort: the bot's host port (bot/BotHost.h) over the host's interface
// IDMInterface. It holds one counted reference to the host for its whole
// life and turns the bot's 8-bit texts into the host's BSTRs and back.
//
// Owner: the plug-in object, from AttachHost to PrepareUnload. Thread: the
// host's main thread.
#pragma once

#include "bot/BotHost.h"
#include "plugin/DMPluginIntf.h"

namespace kestrava {

class HostPort final : public BotHost {
 public:
  // Takes a reference to `host` (which may be null: every action then
  // answers the empty text).
  explicit HostPort(IDMInterface* host);
  ~HostPort() override;
  HostPort(const HostPort&) = delete;
  HostPort& operator=(const HostPort&) = delete;

  std::string PerformAction(std::string_view action, std::string_view parameter) override;

 private:
  IDMInterface* host_;
};

}  // namespace kestrava
