// SettingsWindow: the settings window (TfSettings) as a native window. What
// it does is its presenter's (SettingsWindowPresenter): it edits the bot's
// own number and password, the owner, the owner-change password and the
// message switches in the INI file, shows the bot's online state and the
// screen lines, starts a login with the saved settings, and opens the
// connection window.
//
// Owner: itself (FormWindow); made by Win32SettingsWindows, owned by the
// hidden window that AttachHost made. Thread: the main thread.
#pragma once

#include "ui/presenter/SettingsWindowPresenter.h"
#include "ui/win/FormWindow.h"

namespace kestrava {
class WindowRegistry;
}

namespace kestrava::win {

class SettingsWindow final : public FormWindow {
 public:
  // Makes the window with its controls in `language`, hidden, owned by
  // `owner`; null if it could not be made.
  static SettingsWindow* Make(WindowRegistry& registry, HWND owner, Language language);

  SettingsWindowPresenter& Presenter() override { return presenter_; }

 private:
  SettingsWindow(WindowRegistry& registry, Language language);

  SettingsWindowPresenter presenter_;
};

}  // namespace kestrava::win
