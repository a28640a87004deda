#include "ui/SettingsWindows.h"

#include <QApplication>
#include <QPointer>

#include <string>
#include <vector>

#include "bot/SettingsWindowHooks.h"
#include "ui/FormDll.h"
#include "ui/WindowText.h"
#include "ui/uConnectionSetings.h"

namespace kestrava {

namespace {

struct Registry {
  QPointer<TfSettings> settings;
  QPointer<TfProxySet> connection;
  // Every window made and not yet destroyed, open or closed.
  std::vector<QPointer<QWidget>> all;
};

Registry& Windows() {
  static Registry registry;
  return registry;
}

bool CanMakeWindows() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

void Track(QWidget* window) {
  auto& all = Windows().all;
  std::erase_if(all, [](const QPointer<QWidget>& w) { return w.isNull(); });
  all.emplace_back(window);
}

}  // namespace

void OpenSettingsWindow() {
  if (Windows().settings || !CanMakeWindows()) return;
  auto* window = new TfSettings();
  Windows().settings = window;
  Track(window);
  window->show();
}

void OpenConnectionWindow() {
  if (TfProxySet* open = Windows().connection) {
    if (open->isMinimized()) open->showNormal();
    open->raise();
    open->activateWindow();
    return;
  }
  if (!CanMakeWindows()) return;
  auto* window = new TfProxySet();
  Windows().connection = window;
  Track(window);
  window->show();
}

TfSettings* SettingsWindow() { return Windows().settings; }
TfProxySet* ConnectionWindow() { return Windows().connection; }

void SettingsWindowClosed(TfSettings* window) {
  if (Windows().settings == window) Windows().settings = nullptr;
  window->deleteLater();
}

void ConnectionWindowClosed(TfProxySet* window) {
  if (Windows().connection == window) Windows().connection = nullptr;
  window->deleteLater();
}

void CloseSettingsWindows() {
  Registry& r = Windows();
  r.settings = nullptr;
  r.connection = nullptr;
  std::vector<QPointer<QWidget>> all;
  all.swap(r.all);
  for (const QPointer<QWidget>& window : all) delete window.data();
}

void InstallSettingsWindowHooks() {
  SettingsWindowHooks& hooks = WindowHooks();
  hooks.OpenSettingsWindow = [] { OpenSettingsWindow(); };
  hooks.SettingsWindowOpen = [] { return SettingsWindow() != nullptr; };
  hooks.AppendScreenLine = [](const std::string& line) {
    if (TfSettings* window = SettingsWindow()) window->AddScreenLine(FromAnsi(line));
  };
  hooks.ShowConnectionState = [](int state) {
    if (TfSettings* window = SettingsWindow()) window->ShowConnectionState(state);
  };
  hooks.CloseWindowsOf = [](TZERoriBot*) { CloseSettingsWindows(); };
}

namespace {

// Installs the hooks when the program (or the plug-in library) starts.
struct HookInstaller {
  HookInstaller() { InstallSettingsWindowHooks(); }
};
const HookInstaller gHookInstaller;

}  // namespace

}  // namespace kestrava

// Referenced by the link options of kestrava_windows, so that this object
// file, and with it the hook installer, is part of every program using it.
extern "C" {
extern const int kestrava_settings_windows_anchor;
const int kestrava_settings_windows_anchor = 1;
}
