// SettingsWindowPort: the bot's port to its settings windows.
//
// The windows are built above the bot (src/ui: Qt Widgets on Linux, native
// Win32 windows in the Windows build); the bot reaches them only through
// this port and knows neither toolkit. A bot made without windows (the bot's
// unit tests) has none: opening does nothing, screen lines vanish and the
// status pictures are not touched.
//
// Owner: the bot, which makes its windows with the factory it is built with
// (TZERoriBot's BotParts) and destroys them before anything else of its own;
// destroying the port closes every window. Thread: the main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "settings/Language.h"

namespace kestrava {

class TZERoriBot;

class SettingsWindowPort {
 public:
  virtual ~SettingsWindowPort() = default;

  // Opens the settings window in `language` unless one is open (an open
  // window is left as it is, language and focus included).
  virtual void Open(Language language) = 0;
  // True while the settings window exists.
  virtual bool IsOpen() const = 0;
  // Appends one screen line (8-bit, Windows-1251, time stamp included) to
  // the window's message box.
  virtual void AppendScreenLine(const std::string& line) = 0;
  // Shows the online picture for 1, the offline one for 0.
  virtual void ShowConnectionState(int connectionState) = 0;
  // Closes and destroys every window at once (the bot is about to unload).
  virtual void CloseAll() = 0;
};

// Makes the windows of one bot, which they edit and whose login they start.
using SettingsWindowFactory = std::function<std::unique_ptr<SettingsWindowPort>(TZERoriBot& bot)>;

}  // namespace kestrava
