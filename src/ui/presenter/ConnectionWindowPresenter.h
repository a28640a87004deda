// ConnectionWindowPresenter: what the connection window (TfProxySet) does,
// over its view. It fills the window from the INI file each time it is shown
// (the proxy list's item from "ProxyType"); Save writes the controls in
// their fixed order, the proxy kind as its list index, and stops at a port
// that is no whole number with the error box (an empty proxy port is left
// unwritten instead, see SaveForm.h). Saving touches the file only:
// the bot takes the values at its next ReadSettings.
//
// Owner: the window (its view), which makes it and reports its events to
// it; it reaches the INI file through the registry's bot. Thread: the main
// thread.
#pragma once

#include <string_view>

#include "ui/presenter/FormPresenter.h"
#include "ui/presenter/FormView.h"

namespace kestrava {

class WindowRegistry;

class ConnectionWindowPresenter final : public FormPresenter {
 public:
  ConnectionWindowPresenter(FormView& view, WindowRegistry& registry);

  void Shown() override;
  void Clicked(std::string_view control) override;
  void CloseDelayElapsed() override {}
  void Closed() override;

  // Fills the controls from the INI file (window defaults for missing keys).
  void LoadConnectionWindow();
  // Writes the controls to the INI file; a failed step stops it with the
  // error box, leaving the keys after it unchanged.
  void SaveConnectionWindow();
  // The list index saved as "ProxyType" for the list as it is now (see
  // ProxyTypeIndex in ui/form/ConnectionForm.h).
  int ProxyTypeIndex() const;

  FormView& View() const { return view_; }

 private:
  FormView& view_;
  WindowRegistry& registry_;
};

}  // namespace kestrava
