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
  controls_.SetText("edICQServ", values.server);
  controls_.SetText("edICQPort", values.port);
  controls_.SetChecked("cbKeepAlive", values.keepAlive);
  controls_.SetChecked("cbUseProxy", values.useProxy);
  // Selecting an item shows its text in the box's edit field.
  controls_.Select("combTypeProxi", values.proxyType);
  controls_.SetText("edProxyAdr", values.proxyServer);
  controls_.SetText("edProxyPort", values.proxyPort);
  controls_.SetChecked("cbProxyAuth", values.proxyAuth);
  controls_.SetText("edProxyLogin", values.proxyLogin);
  controls_.SetText("edProxyPass", values.proxyPass);
}

void ConnectionWindow::Save() {
  ConnectionFormValues values;
  values.server = controls_.Text("edICQServ");
  values.port = controls_.Text("edICQPort");
  values.keepAlive = controls_.Checked("cbKeepAlive");
  values.useProxy = controls_.Checked("cbUseProxy");
  values.proxyType =
      ProxyTypeIndex(controls_.Text("combTypeProxi"), controls_.Selected("combTypeProxi"));
  values.proxyServer = controls_.Text("edProxyAdr");
  values.proxyPort = controls_.Text("edProxyPort");
  values.proxyAuth = controls_.Checked("cbProxyAuth");
  values.proxyLogin = controls_.Text("edProxyLogin");
  values.proxyPass = controls_.Text("edProxyPass");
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
