// HostPort: the bot's host port (bot/BotHost.h) over the host's interface
// IDMInterface. It holds one counted reference to the host for its whole
// life and turns the bot's 8-bit texts into the host's BSTRs and back.
//
// PerformAction answers a text, so it is called the way the host's own
// compiler calls: with the object and the result pointer in the order the
// host used in its own text calls to the plug-in (`order`, read at each
// call, since the plug-in learns it from the host's first such call), a
// null result variable, and no look at the return register.
//
// Owner: the plug-in object, from AttachHost to PrepareUnload. Thread: the
// host's main thread.
#pragma once

#include "bot/BotHost.h"
#include "plugin/DMPluginIntf.h"
#include "plugin/HostInterfaceObject.h"

namespace kestrava {

class HostPort final : public BotHost {
 public:
  // Takes a reference to `host` (which may be null: every action then
  // answers the empty text). `order` (which must outlive the port) is the
  // host's order of the two leading words; null: result-first.
  explicit HostPort(IDMInterface* host, const TextCallOrder* order = nullptr);
  // A host object of this process (the tests' fake hosts), called in the
  // order it takes.
  explicit HostPort(HostInterfaceObject* host)
      : HostPort(host != nullptr ? host->Interface() : nullptr) {
    if (host != nullptr) ownOrder_ = host->Order();
  }
  ~HostPort() override;
  HostPort(const HostPort&) = delete;
  HostPort& operator=(const HostPort&) = delete;

  std::string PerformAction(std::string_view action, std::string_view parameter) override;

 private:
  IDMInterface* host_;
  TextCallOrder ownOrder_ = TextCallOrder::kResultFirst;
  const TextCallOrder* order_;
};

}  // namespace kestrava
