#include "ui/win/SettingsWindow.h"

#include "bot/ZERoriBot.h"
#include "ui/form/SaveForm.h"
#include "ui/form/SettingsForm.h"
#include "ui/win/ControlIds.h"
#include "ui/win/Win32SettingsWindows.h"
#include "ui/win/WinText.h"

namespace kestrava::win {

namespace {

constexpr UINT_PTR kCloseTimer = 1;

}  // namespace

SettingsWindow::SettingsWindow(Win32SettingsWindows& registry)
    : FormWindow(SettingsWindowDescription()), registry_(registry) {}

SettingsWindow* SettingsWindow::Open(Win32SettingsWindows& registry, HWND owner) {
  auto* window = new SettingsWindow(registry);
  if (!window->Create(kSettingsWindowClass, owner)) return nullptr;  // deleted
  window->Load();
  window->ShowConnectionState(registry.Bot().ConnectionState() == BotConnection::Online ? 1 : 0);
  window->ShowAndFocus();
  return window;
}

void SettingsWindow::Load() {
  controls_.Show(SettingsFormFields(), LoadSettingsForm(registry_.Bot().Settings()));
}

void SettingsWindow::Save() {
  SettingsFormValues values;
  controls_.Read(SettingsFormFields(), values);
  TZERoriBot& bot = registry_.Bot();
  const SaveOutcome outcome = SaveSettingsForm(bot.Settings(), values);
  if (!outcome.ok) {
    // Modal: the window may be gone once the box returns (the plug-in
    // unloading meanwhile), so nothing of it is used afterwards.
    ::MessageBoxW(Handle(), Wide(outcome.errorText).c_str(), Wide(kSaveErrorCaption).c_str(),
                  MB_ICONERROR | MB_OK);
    return;
  }
  bot.ReadSettings();
}

void SettingsWindow::ConnectWithSavedSettings() {
  TZERoriBot& bot = registry_.Bot();
  bot.ReadSettings();
  bot.ConnectBot();
}

void SettingsWindow::ShowConnectionState(int state) {
  if (state != 0 && state != 1) return;
  controls_.SetVisible("imOnLine", state == 1);
  controls_.SetVisible("imOffLine", state == 0);
}

void SettingsWindow::AddScreenLine(const std::string& line) {
  controls_.AppendLine("mmMessage", line);
}

void SettingsWindow::OnCommand(const ControlDescription& control, int code) {
  const std::string_view name = control.name;
  if (control.kind == ControlKind::CheckBox) {
    if (code == BN_CLICKED) controls_.ApplyRuleOf(name);
    return;
  }
  if (control.kind == ControlKind::Picture) {
    if (code == STN_CLICKED) ConnectWithSavedSettings();
    return;
  }
  if (control.kind != ControlKind::Button || code != BN_CLICKED) return;
  if (name == "btSetupProxy") {
    registry_.OpenConnection();
  } else if (name == "btSave") {
    Save();
  } else if (name == "btCancel") {
    // A second click while the delay runs does not start it again.
    if (!closing_ && ::SetTimer(Handle(), kCloseTimer, kSettingsCloseDelayMs, nullptr) != 0)
      closing_ = true;
  } else if (name == "Button1") {
    ConnectWithSavedSettings();
  }
}

void SettingsWindow::OnTimer(UINT_PTR id) {
  if (id != kCloseTimer) return;
  ::KillTimer(Handle(), kCloseTimer);
  Destroy();  // deletes this
}

void SettingsWindow::OnDestroyed() { registry_.SettingsWindowGone(this); }

}  // namespace kestrava::win
