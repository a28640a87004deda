#include "ui/win/ConnectionWindow.h"

#include "ui/win/ControlIds.h"

namespace kestrava::win {

ConnectionWindow::ConnectionWindow(WindowRegistry& registry)
    : FormWindow(ConnectionWindowDescription()), presenter_(*this, registry) {}

ConnectionWindow* ConnectionWindow::Make(WindowRegistry& registry) {
  auto* window = new ConnectionWindow(registry);
  if (!window->Create(kConnectionWindowClass, nullptr)) return nullptr;  // deleted
  return window;
}

}  // namespace kestrava::win
