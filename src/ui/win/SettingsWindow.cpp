#include "ui/win/SettingsWindow.h"

#include "ui/win/ControlIds.h"

namespace kestrava::win {

SettingsWindow::SettingsWindow(WindowRegistry& registry)
    : FormWindow(SettingsWindowDescription()), presenter_(*this, registry) {}

SettingsWindow* SettingsWindow::Make(WindowRegistry& registry, HWND owner) {
  auto* window = new SettingsWindow(registry);
  if (!window->Create(kSettingsWindowClass, owner)) return nullptr;  // deleted
  return window;
}

}  // namespace kestrava::win
