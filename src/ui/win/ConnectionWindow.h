// ConnectionWindow: the connection settings window (TfProxySet) as a native
// window. It edits the login server and port, keep-alive and the proxy in
// the INI file; the bot takes them at its next ReadSettings.
//
// Loaded from the INI file when made (a check box set there runs its enable
// rule when its value changes); Save writes in the fixed order and stops at
// a port that is not a whole number, with the error box. The close box
// drops unsaved changes.
//
// Owner: itself (FormWindow); opened and tracked by Win32SettingsWindows.
// Thread: the main thread.
#pragma once

#include "ui/win/FormWindow.h"

namespace kestrava::win {

class Win32SettingsWindows;

class ConnectionWindow final : public FormWindow {
 public:
  // Makes, loads and shows the window, without an owner; null if it could
  // not be made.
  static ConnectionWindow* Open(Win32SettingsWindows& registry);

 private:
  explicit ConnectionWindow(Win32SettingsWindows& registry);

  void Load();
  void Save();
  void OnCommand(const ControlDescription& control, int code) override;
  void OnDestroyed() override;

  Win32SettingsWindows& registry_;
};

}  // namespace kestrava::win
