// BotHost: what the bot uses of the download manager that hosts it, as one
// narrow port: perform one of the host's actions and get its answer text.
//
// Texts are 8-bit (Windows-1251) both ways. The plug-in binds the port to
// the host's COM-style interface (plugin/HostPort.h); the bot's unit tests
// bind it to a fake host through the same adapter.
//
// Owner: whoever attaches the bot (the plug-in object); the bot only holds a
// pointer from AttachToHost to PrepareForUnload. Thread: the main thread only.
#pragma once

#include <string>
#include <string_view>

namespace kestrava {

class BotHost {
 public:
  virtual ~BotHost() = default;

  // Runs `action` with `parameter`; the host's answer, or the empty text when
  // the host fails.
  virtual std::string PerformAction(std::string_view action, std::string_view parameter) = 0;
};

}  // namespace kestrava
