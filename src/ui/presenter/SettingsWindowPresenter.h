// SettingsWindowPresenter: what the settings window (TfSettings) does, over
// its view. It fills the window from the INI file each time it is shown and
// picks the picture for the bot's connection state; Save writes the controls
// in their fixed order and has the bot re-read its settings, or shows the
// error box and does nothing more; the connect controls (Button1 and both
// pictures) log in with the settings saved in the file; btSetupProxy opens
// the connection window; btCancel closes the window 150 ms later (a second
// click does not restart the delay). The bot's screen lines and state
// changes reach the window through here.
//
// Owner: the window (its view), which makes it and reports its events to
// it; it reaches the bot through the registry. Thread: the main thread.
#pragma once

#include <string>
#include <string_view>

#include "ui/presenter/FormPresenter.h"
#include "ui/presenter/FormView.h"

namespace kestrava {

class WindowRegistry;

class SettingsWindowPresenter final : public FormPresenter {
 public:
  SettingsWindowPresenter(FormView& view, WindowRegistry& registry);

  void Shown() override;
  void Clicked(std::string_view control) override;
  void CloseDelayElapsed() override;
  void Closed() override;

  // Fills the controls from the INI file (window defaults for missing keys).
  void LoadSettingsWindow();
  // Writes the controls to the INI file, then has the bot re-read its
  // settings; a failed step stops it with the error box.
  void SaveSettingsWindow();
  // 1 shows the online picture, 0 the offline one; other values change nothing.
  void ShowConnectionState(int state);
  // Adds one screen line (1251) at the end of the message box.
  void AddScreenLine(const std::string& line);

  FormView& View() const { return view_; }

 private:
  void ConnectWithSavedSettings();
  void Cancel();

  FormView& view_;
  WindowRegistry& registry_;
  bool closing_ = false;
};

}  // namespace kestrava
