// Win32SettingsWindows: the two native settings windows of one bot, behind
// the bot's port SettingsWindowPort (the Windows build's counterpart of the
// Qt SettingsWindows). The rules (single instances, what reaches the open
// windows, CloseAll) are the WindowRegistry's; this registers the window
// classes and makes the native windows: the settings window owned by the
// hidden window that AttachHost made, the connection window without an
// owner. A native window is destroyed as it closes, so none waits to be.
//
// Destroying this object runs CloseAll (the plug-in object's last Release),
// then removes the window classes, so nothing of the windows outlives the
// DLL.
//
// Owner: the bot (made by MakeWin32SettingsWindows, its
// BotParts::makeWindows). Thread: the main thread only.
#pragma once

#include <memory>

#include "ui/presenter/WindowRegistry.h"

namespace kestrava {

namespace win {

class Win32SettingsWindows final : public WindowRegistry {
 public:
  explicit Win32SettingsWindows(TZERoriBot& bot);
  ~Win32SettingsWindows() override;

 private:
  // Registers the window classes on first use.
  bool CanMakeWindows() override;
  SettingsWindowPresenter* MakeSettingsWindow(Language language) override;
  ConnectionWindowPresenter* MakeConnectionWindow(Language language) override;
  void DestroyClosedWindows() override {}

  bool classes_ = false;
};

}  // namespace win

// The factory the plug-in builds its bot with on Windows.
std::unique_ptr<SettingsWindowPort> MakeWin32SettingsWindows(TZERoriBot& bot);

}  // namespace kestrava
