#include "ui/SettingsWindows.h"

#include <QApplication>

#include "ui/FormDll.h"
#include "ui/WindowText.h"
#include "ui/uConnectionSetings.h"

namespace kestrava {

namespace {

bool CanMakeWindows() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

SettingsWindows::SettingsWindows(TZERoriBot& bot) : bot_(bot) {}

SettingsWindows::~SettingsWindows() { CloseAll(); }

void SettingsWindows::Track(QWidget* window) {
  std::erase_if(all_, [](const QPointer<QWidget>& w) { return w.isNull(); });
  all_.emplace_back(window);
}

void SettingsWindows::Open() {
  if (settings_ || !CanMakeWindows()) return;
  auto* window = new TfSettings(*this);
  settings_ = window;
  Track(window);
  window->show();
}

void SettingsWindows::OpenConnection() {
  if (TfProxySet* open = connection_) {
    if (open->isMinimized()) open->showNormal();
    open->raise();
    open->activateWindow();
    return;
  }
  if (!CanMakeWindows()) return;
  auto* window = new TfProxySet(*this);
  connection_ = window;
  Track(window);
  window->show();
}

bool SettingsWindows::IsOpen() const { return settings_ != nullptr; }

void SettingsWindows::AppendScreenLine(const std::string& line) {
  if (TfSettings* window = settings_) window->AddScreenLine(FromAnsi(line));
}

void SettingsWindows::ShowConnectionState(int connectionState) {
  if (TfSettings* window = settings_) window->ShowConnectionState(connectionState);
}

TfSettings* SettingsWindows::SettingsWindow() const { return settings_; }
TfProxySet* SettingsWindows::ConnectionWindow() const { return connection_; }

void SettingsWindows::SettingsWindowClosed(TfSettings* window) {
  if (settings_ == window) settings_ = nullptr;
  window->deleteLater();
}

void SettingsWindows::ConnectionWindowClosed(TfProxySet* window) {
  if (connection_ == window) connection_ = nullptr;
  window->deleteLater();
}

void SettingsWindows::CloseAll() {
  settings_ = nullptr;
  connection_ = nullptr;
  std::vector<QPointer<QWidget>> all;
  all.swap(all_);
  for (const QPointer<QWidget>& window : all) delete window.data();
}

std::unique_ptr<SettingsWindowPort> MakeSettingsWindows(TZERoriBot& bot) {
  return std::make_unique<SettingsWindows>(bot);
}

}  // namespace kestrava
