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
  // Makes the window with its controls, hidden, without an owner; null if
  // it could not be made.
  static ConnectionWindow* Make(WindowRegistry& registry);

  ConnectionWindowPresenter& Presenter() override { return presenter_; }

 private:
  explicit ConnectionWindow(WindowRegistry& registry);

  ConnectionWindowPresenter presenter_;
};

}  // namespace kestrava::win
