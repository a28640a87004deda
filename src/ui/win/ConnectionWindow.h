// ConnectionWindow: the connection settings window (TfProxySet) as a native
// window. What it does is its presenter's (ConnectionWindowPresenter): it
// edits the login server and port, keep-alive and the proxy in the INI file;
// the bot takes them at its next ReadSettings.
//
// Owner: itself (FormWindow); made by Win32SettingsWindows, without an
// owner window. Thread: the main thread.
#pragma once

#include "ui/presenter/ConnectionWindowPresenter.h"
#include "ui/win/FormWindow.h"

namespace kestrava {
class WindowRegistry;
}

namespace kestrava::win {

class ConnectionWindow final : public FormWindow {
 public:
  // Makes the window with its controls in `language`, hidden, without an
  // owner; null if it could not be made.
  static ConnectionWindow* Make(WindowRegistry& registry, Language language);

  ConnectionWindowPresenter& Presenter() override { return presenter_; }

 private:
  ConnectionWindow(WindowRegistry& registry, Language language);

  ConnectionWindowPresenter presenter_;
};

}  // namespace kestrava::win
