// SettingsWindow: the settings window (TfSettings) as a native window. It
// edits the bot's own number and password, the owner, the owner-change
// password and the message switches in the INI file, shows the bot's online
// state and the screen lines, starts a login with the saved settings, and
// opens the connection window.
//
// Loaded from the INI file when made; Save writes in the fixed order and
// then has the bot re-read its settings, or shows the error box and writes
// nothing more; Cancel closes it 150 ms later without saving.
//
// Owner: itself (FormWindow); opened and tracked by Win32SettingsWindows.
// Thread: the main thread.
#pragma once

#include "ui/win/FormWindow.h"

namespace kestrava::win {

class Win32SettingsWindows;

class SettingsWindow final : public FormWindow {
 public:
  // Makes, loads and shows the window, owned by `owner`; null if it could
  // not be made.
  static SettingsWindow* Open(Win32SettingsWindows& registry, HWND owner);

  // 1 shows the online picture, 0 the offline one; other values change nothing.
  void ShowConnectionState(int state);
  // Adds one screen line (1251) at the end of the message box.
  void AddScreenLine(const std::string& line);

 private:
  explicit SettingsWindow(Win32SettingsWindows& registry);

  void Load();
  void Save();
  void ConnectWithSavedSettings();
  void OnCommand(const ControlDescription& control, int code) override;
  void OnTimer(UINT_PTR id) override;
  void OnDestroyed() override;

  Win32SettingsWindows& registry_;
  bool closing_ = false;
};

}  // namespace kestrava::win
