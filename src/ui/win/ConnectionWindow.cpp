/*
 * Builds the native connection settings window from its shared description, paired with its
 * presenter; Make returns null when Create fails, and Create has then deleted the object.
 */
#include "ui/win/ConnectionWindow.h"

#include "ui/win/ControlIds.h"

namespace kestrava::win {

ConnectionWindow::ConnectionWindow(WindowRegistry& registry, Language language)
    : FormWindow(ConnectionWindowDescription(language)), presenter_(*this, registry) {}

ConnectionWindow* ConnectionWindow::Make(WindowRegistry& registry, Language language) {
  auto* window = new ConnectionWindow(registry, language);
  if (!window->Create(kConnectionWindowClass, nullptr)) return nullptr;  // deleted
  return window;
}

}  // namespace kestrava::win
