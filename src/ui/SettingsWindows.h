// SettingsWindows: the two settings windows of one bot, as single instances,
// behind the bot's port SettingsWindowPort.
//
// Open (the host's OpenSettings, through the bot) creates and shows the
// settings window unless one is open, and leaves an open one exactly as it
// is. OpenConnection creates and shows the connection window, or gives an
// open one the keyboard focus. The windows work on the bot given here, read
// anew at each use.
//
// A closed window is forgotten at once (so the next open makes a new one)
// and destroyed when control returns to the event loop. CloseAll destroys
// every window at once, closed ones not yet destroyed included; the bot runs
// it when it prepares to unload, and destroying this object runs it too, so
// no window outlives the bot and the library it points at.
//
// Without a QApplication (a host without widgets) no window is opened.
//
// Owner: the bot (made by MakeSettingsWindows, its BotParts::makeWindows);
// the windows are owned here. Thread: the main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "bot/SettingsWindowPort.h"

namespace kestrava {

class TfSettings;
class TfProxySet;

class SettingsWindows final : public SettingsWindowPort {
 public:
  explicit SettingsWindows(TZERoriBot& bot);
  ~SettingsWindows() override;
  SettingsWindows(const SettingsWindows&) = delete;
  SettingsWindows& operator=(const SettingsWindows&) = delete;

  void Open() override;
  bool IsOpen() const override;
  void AppendScreenLine(const std::string& line) override;
  void ShowConnectionState(int connectionState) override;
  void CloseAll() override;

  void OpenConnection();

  // The open windows, or null.
  TfSettings* SettingsWindow() const;
  TfProxySet* ConnectionWindow() const;

  // The bot the windows edit.
  TZERoriBot& Bot() const { return bot_; }

  // Called by the windows when they have closed.
  void SettingsWindowClosed(TfSettings* window);
  void ConnectionWindowClosed(TfProxySet* window);

 private:
  void Track(QWidget* window);

  TZERoriBot& bot_;
  QPointer<TfSettings> settings_;
  QPointer<TfProxySet> connection_;
  // Every window made and not yet destroyed, open or closed.
  std::vector<QPointer<QWidget>> all_;
};

// The factory the plug-in builds its bot with.
std::unique_ptr<SettingsWindowPort> MakeSettingsWindows(TZERoriBot& bot);

}  // namespace kestrava
