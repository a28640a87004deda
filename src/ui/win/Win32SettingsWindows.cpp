#include "ui/win/Win32SettingsWindows.h"

#include <windows.h>
#include <commctrl.h>

#include "platform/win/MainThreadWindow.h"
#include "ui/win/ConnectionWindow.h"
#include "ui/win/SettingsWindow.h"

namespace kestrava {

namespace win {

Win32SettingsWindows::Win32SettingsWindows(TZERoriBot& bot) : WindowRegistry(bot) {}

Win32SettingsWindows::~Win32SettingsWindows() {
  CloseAll();
  if (classes_) FormWindow::UnregisterClasses(FormWindow::Module());
}

bool Win32SettingsWindows::CanMakeWindows() {
  if (classes_) return true;
  // The tooltip class lives in the common controls.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  classes_ = FormWindow::RegisterClasses(FormWindow::Module());
  return classes_;
}

SettingsWindowPresenter* Win32SettingsWindows::MakeSettingsWindow(Language language) {
  SettingsWindow* window = SettingsWindow::Make(*this, MainThreadWindow(), language);
  return window != nullptr ? &window->Presenter() : nullptr;
}

ConnectionWindowPresenter* Win32SettingsWindows::MakeConnectionWindow(Language language) {
  ConnectionWindow* window = ConnectionWindow::Make(*this, language);
  return window != nullptr ? &window->Presenter() : nullptr;
}

}  // namespace win

std::unique_ptr<SettingsWindowPort> MakeWin32SettingsWindows(TZERoriBot& bot) {
  return std::make_unique<win::Win32SettingsWindows>(bot);
}

}  // namespace kestrava
