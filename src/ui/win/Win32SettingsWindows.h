// Win32SettingsWindows: the two native settings windows of one bot, as
// single instances, behind the bot's port SettingsWindowPort (the Windows
// build's counterpart of the Qt SettingsWindows).
//
// Open (the host's OpenSettings, through the bot) makes and shows the
// settings window, owned by the hidden window that AttachHost made, unless
// one is open; an open one is left exactly as it is. OpenConnection makes
// and shows the connection window (without an owner), or gives an open one
// the keyboard focus.
// The windows work on the bot given here, read anew at each use.
//
// CloseAll destroys both windows at once; the bot runs it when it prepares
// to unload, and destroying this object runs it too (the plug-in object's
// last Release), then removes the window classes, so nothing of the windows
// outlives the DLL.
//
// Owner: the bot (made by MakeWin32SettingsWindows, its
// BotParts::makeWindows). Thread: the main thread only.
#pragma once

#include <memory>
#include <string>

#include "bot/SettingsWindowPort.h"

namespace kestrava {

namespace win {
class SettingsWindow;
class ConnectionWindow;

class Win32SettingsWindows final : public SettingsWindowPort {
 public:
  explicit Win32SettingsWindows(TZERoriBot& bot);
  ~Win32SettingsWindows() override;
  Win32SettingsWindows(const Win32SettingsWindows&) = delete;
  Win32SettingsWindows& operator=(const Win32SettingsWindows&) = delete;

  void Open() override;
  bool IsOpen() const override;
  void AppendScreenLine(const std::string& line) override;
  void ShowConnectionState(int connectionState) override;
  void CloseAll() override;

  void OpenConnection();

  // The bot the windows edit.
  TZERoriBot& Bot() const { return bot_; }

  // Called by the windows while they are being destroyed.
  void SettingsWindowGone(SettingsWindow* window);
  void ConnectionWindowGone(ConnectionWindow* window);

 private:
  bool EnsureClasses();

  TZERoriBot& bot_;
  SettingsWindow* settings_ = nullptr;
  ConnectionWindow* connection_ = nullptr;
  bool classes_ = false;
};

}  // namespace win

// The factory the plug-in builds its bot with on Windows.
std::unique_ptr<SettingsWindowPort> MakeWin32SettingsWindows(TZERoriBot& bot);

}  // namespace kestrava
