// WindowRegistry: the two settings windows of one bot, each at most once,
// behind the bot's port SettingsWindowPort. The rules are here; making,
// showing and destroying a window are the toolkit's (the Qt SettingsWindows,
// the Win32 Win32SettingsWindows), which derives from this.
//
// Open (the host's OpenSettings, through the bot) makes and shows the
// settings window in the language given unless one is open, and leaves an
// open one exactly as it is. OpenConnection makes and shows the connection
// window in the language of the settings window that opens it, or gives an
// open one the keyboard focus. Where the toolkit cannot make windows (a host
// without widgets), nothing opens. Screen lines and the connection state go
// to the open settings window, and vanish without one.
//
// A window that has closed is forgotten at once, so the next open makes a
// new one. CloseAll forgets both windows and destroys them at once, and has
// the toolkit destroy the windows that have closed but are not destroyed
// yet; the bot runs it when it prepares to unload, and the toolkit's
// destructor runs it too, so no window outlives the bot.
//
// The windows work on the bot given here, read anew at each use.
//
// Owner: the bot (its BotParts::makeWindows). Thread: the main thread only.
#pragma once

#include <string>

#include "bot/SettingsWindowPort.h"

namespace kestrava {

class ConnectionWindowPresenter;
class SettingsWindowPresenter;

class WindowRegistry : public SettingsWindowPort {
 public:
  WindowRegistry(const WindowRegistry&) = delete;
  WindowRegistry& operator=(const WindowRegistry&) = delete;

  void Open(Language language) override;
  bool IsOpen() const override;
  void AppendScreenLine(const std::string& line) override;
  void ShowConnectionState(int connectionState) override;
  void CloseAll() override;

  // The settings window's "connection settings" button.
  void OpenConnection();

  // The presenters of the open windows, or null.
  SettingsWindowPresenter* SettingsPresenter() const { return settings_; }
  ConnectionWindowPresenter* ConnectionPresenter() const { return connection_; }

  // The bot the windows edit.
  TZERoriBot& Bot() const { return bot_; }

  // Reported by the windows' presenters when their window has closed.
  void SettingsWindowClosed(const SettingsWindowPresenter* window);
  void ConnectionWindowClosed(const ConnectionWindowPresenter* window);

 protected:
  explicit WindowRegistry(TZERoriBot& bot);
  ~WindowRegistry() override = default;

  // --- the toolkit's part ---
  // False where no window can be made.
  virtual bool CanMakeWindows() = 0;
  // Makes a window in `language`, not yet shown, and returns its presenter;
  // null when it could not be made.
  virtual SettingsWindowPresenter* MakeSettingsWindow(Language language) = 0;
  virtual ConnectionWindowPresenter* MakeConnectionWindow(Language language) = 0;
  // Destroys at once the windows that have closed and are not destroyed yet.
  virtual void DestroyClosedWindows() = 0;

 private:
  TZERoriBot& bot_;
  SettingsWindowPresenter* settings_ = nullptr;
  ConnectionWindowPresenter* connection_ = nullptr;
  // The language of the settings window last opened.
  Language settingsLanguage_ = Language::Russian;
};

}  // namespace kestrava
