#include "ui/win/Win32SettingsWindows.h"

#include <windows.h>
#include <commctrl.h>

#include "platform/win/MainThreadWindow.h"
#include "ui/win/ConnectionWindow.h"
#include "ui/win/SettingsWindow.h"

namespace kestrava {

namespace win {

Win32SettingsWindows::Win32SettingsWindows(TZERoriBot& bot) : bot_(bot) {}

Win32SettingsWindows::~Win32SettingsWindows() {
  CloseAll();
  if (classes_) FormWindow::UnregisterClasses(FormWindow::Module());
}

bool Win32SettingsWindows::EnsureClasses() {
  if (classes_) return true;
  // The tooltip class lives in the common controls.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  classes_ = FormWindow::RegisterClasses(FormWindow::Module());
  return classes_;
}

void Win32SettingsWindows::Open() {
  if (settings_ != nullptr || !EnsureClasses()) return;
  settings_ = SettingsWindow::Open(*this, MainThreadWindow());
}

void Win32SettingsWindows::OpenConnection() {
  if (connection_ != nullptr) {
    connection_->Focus();
    return;
  }
  if (!EnsureClasses()) return;
  connection_ = ConnectionWindow::Open(*this);
}

bool Win32SettingsWindows::IsOpen() const { return settings_ != nullptr; }

void Win32SettingsWindows::AppendScreenLine(const std::string& line) {
  if (settings_ != nullptr) settings_->AddScreenLine(line);
}

void Win32SettingsWindows::ShowConnectionState(int connectionState) {
  if (settings_ != nullptr) settings_->ShowConnectionState(connectionState);
}

void Win32SettingsWindows::SettingsWindowGone(SettingsWindow* window) {
  if (settings_ == window) settings_ = nullptr;
}

void Win32SettingsWindows::ConnectionWindowGone(ConnectionWindow* window) {
  if (connection_ == window) connection_ = nullptr;
}

void Win32SettingsWindows::CloseAll() {
  // Each Destroy clears its pointer through the window's *Gone call.
  if (settings_ != nullptr) settings_->Destroy();
  if (connection_ != nullptr) connection_->Destroy();
}

}  // namespace win

std::unique_ptr<SettingsWindowPort> MakeWin32SettingsWindows(TZERoriBot& bot) {
  return std::make_unique<win::Win32SettingsWindows>(bot);
}

}  // namespace kestrava
