// The meeting point of the bot and the settings windows.
//
// The windows library (settings/windows) is built above the bot and installs
// these hooks; the bot calls them without knowing Qt. With no hooks
// installed, there is no window: OpenSettings only remembers the plug-in
// object, screen lines vanish and the status pictures are not touched.
//
// SettingsPlugin is the plug-in object whose settings the window edits and
// whose login it starts (set by every OpenSettings). The windows reach the
// bot's ReadSettings, ConnectBot, ShowLine and ConnectionState through it,
// and the INI file through SettingsPlugin->Settings().
//
// Owner: process-wide. Thread: the main thread only.
#pragma once

#include <functional>
#include <string>

namespace kestrava {

class TZERoriBot;

struct SettingsWindowHooks {
  // Opens the settings window for SettingsPlugin unless it is open (an open
  // window is left as it is, focus included).
  std::function<void()> OpenSettingsWindow;
  // True while the settings window exists.
  std::function<bool()> SettingsWindowOpen;
  // Appends one screen line (8-bit, Windows-1251, time stamp included) to the
  // window's message box.
  std::function<void(const std::string& line)> AppendScreenLine;
  // Shows the online picture for 1, the offline one for 0.
  std::function<void(int connectionState)> ShowConnectionState;
  // Closes the windows that point at `plugin`, which is about to go away.
  std::function<void(TZERoriBot* plugin)> CloseWindowsOf;
};

// The installed hooks (empty functions = no window library).
SettingsWindowHooks& WindowHooks();

// The plug-in object the settings window works on; null before the first
// OpenSettings and after that object prepared for unloading.
extern TZERoriBot* SettingsPlugin;

// True when the settings window is open.
bool SettingsWindowIsOpen();

}  // namespace kestrava
