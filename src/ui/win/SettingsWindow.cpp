#include "ui/win/SettingsWindow.h"

#include "ui/win/ControlIds.h"

namespace kestrava::win {

SettingsWindow::SettingsWindow(WindowRegistry& registry, Language language)
    : FormWindow(SettingsWindowDescription(language)), presenter_(*this, registry) {}

SettingsWindow* SettingsWindow::Make(WindowRegistry& registry, HWND owner, Language language) {
  auto* window = new SettingsWindow(registry, language);
  if (!window->Create(kSettingsWindowClass, owner)) return nullptr;  // deleted
  return window;
}

}  // namespace kestrava::win
