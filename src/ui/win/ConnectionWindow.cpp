#include "ui/win/ConnectionWindow.h"

#include "bot/ZERoriBot.h"
#include "ui/form/ConnectionForm.h"
#include "ui/form/SaveForm.h"
#include "ui/win/ControlIds.h"
#include "ui/win/Win32SettingsWindows.h"
#include "ui/win/WinText.h"

namespace kestrava::win {

ConnectionWindow::ConnectionWindow(Win32SettingsWindows& registry)
    : FormWindow(ConnectionWindowDescription()), registry_(registry) {}

ConnectionWindow* ConnectionWindow::Open(Win32SettingsWindows& registry) {
  auto* window = new ConnectionWindow(registry);
  if (!window->Create(kConnectionWindowClass, nullptr)) return nullptr;  // deleted
  window->Load();
  window->ShowAndFocus();
  return window;
}

void ConnectionWindow::Load() {
  const ConnectionFormValues values = LoadConnectionForm(registry_.Bot().Settings());
  controls_.Show(ConnectionFormFields(), values);
  // Selecting an item shows its text in the box's edit field.
  controls_.Select("combTypeProxi", values.proxyType);
}

void ConnectionWindow::Save() {
  ConnectionFormValues values;
  controls_.Read(ConnectionFormFields(), values);
  values.proxyType =
      ProxyTypeIndex(controls_.Text("combTypeProxi"), controls_.Selected("combTypeProxi"));
  const SaveOutcome outcome = SaveConnectionForm(registry_.Bot().Settings(), values);
  if (!outcome.ok) {
    // Modal: nothing of the window is used once the box returns.
    ::MessageBoxW(Handle(), Wide(outcome.errorText).c_str(), Wide(kSaveErrorCaption).c_str(),
                  MB_ICONERROR | MB_OK);
  }
}

void ConnectionWindow::OnCommand(const ControlDescription& control, int code) {
  if (control.kind == ControlKind::CheckBox) {
    if (code == BN_CLICKED) controls_.ApplyRuleOf(control.name);
    return;
  }
  if (control.name == "btSave" && code == BN_CLICKED) Save();
}

void ConnectionWindow::OnDestroyed() { registry_.ConnectionWindowGone(this); }

}  // namespace kestrava::win
