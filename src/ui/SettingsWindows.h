// SettingsWindows: the two Qt settings windows of one bot, behind the bot's
// port SettingsWindowPort. The rules (single instances, what reaches the
// open windows, CloseAll) are the WindowRegistry's; this makes the Qt
// windows, and destroys the closed ones that wait for the event loop.
//
// A closed window is destroyed when control returns to the event loop;
// CloseAll destroys every window at once, closed ones not yet destroyed
// included, and destroying this object runs it, so no window outlives the
// bot and the library it points at.
//
// Without a QApplication (a host without widgets) no window is opened.
//
// Owner: the bot (made by MakeSettingsWindows, its BotParts::makeWindows);
// the windows are owned here. Thread: the main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "ui/presenter/WindowRegistry.h"

namespace kestrava {

class TfSettings;
class TfProxySet;

class SettingsWindows final : public WindowRegistry {
 public:
  explicit SettingsWindows(TZERoriBot& bot);
  ~SettingsWindows() override;

  // The open windows, or null.
  TfSettings* SettingsWindow() const;
  TfProxySet* ConnectionWindow() const;

 private:
  bool CanMakeWindows() override;
  SettingsWindowPresenter* MakeSettingsWindow(Language language) override;
  ConnectionWindowPresenter* MakeConnectionWindow(Language language) override;
  void DestroyClosedWindows() override;

  void Track(QWidget* window);

  // Every window made and not yet destroyed, open or closed.
  std::vector<QPointer<QWidget>> all_;
};

// The factory the plug-in builds its bot with.
std::unique_ptr<SettingsWindowPort> MakeSettingsWindows(TZERoriBot& bot);

}  // namespace kestrava
