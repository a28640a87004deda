/*
 * Makes the Qt settings and connection windows for the registry, tracks each with a guarded
 * pointer, and hands the registry its presenter. Windows deleted by their own close drop out of
 * tracking as null pointers. DestroyClosedWindows deletes every tracked window still alive.
 */
#include "ui/SettingsWindows.h"

#include <QApplication>

#include "ui/FormDll.h"
#include "ui/uConnectionSetings.h"

namespace kestrava {

SettingsWindows::SettingsWindows(TZERoriBot& bot) : WindowRegistry(bot) {}

SettingsWindows::~SettingsWindows() { CloseAll(); }

bool SettingsWindows::CanMakeWindows() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

void SettingsWindows::Track(QWidget* window) {
  // Pruning here keeps the list from growing with windows already deleted.
  std::erase_if(all_, [](const QPointer<QWidget>& w) { return w.isNull(); });
  all_.emplace_back(window);
}

SettingsWindowPresenter* SettingsWindows::MakeSettingsWindow(Language language) {
  auto* window = new TfSettings(*this, language);
  Track(window);
  return &window->Presenter();
}

ConnectionWindowPresenter* SettingsWindows::MakeConnectionWindow(Language language) {
  auto* window = new TfProxySet(*this, language);
  Track(window);
  return &window->Presenter();
}

TfSettings* SettingsWindows::SettingsWindow() const {
  SettingsWindowPresenter* open = SettingsPresenter();
  // The view is the window made here, so the downcast holds.
  return open != nullptr ? static_cast<TfSettings*>(&open->View()) : nullptr;
}

TfProxySet* SettingsWindows::ConnectionWindow() const {
  ConnectionWindowPresenter* open = ConnectionPresenter();
  return open != nullptr ? static_cast<TfProxySet*>(&open->View()) : nullptr;
}

void SettingsWindows::DestroyClosedWindows() {
  std::vector<QPointer<QWidget>> all;
  // The list is emptied before the first delete; a null pointer deletes nothing.
  all.swap(all_);
  for (const QPointer<QWidget>& window : all) delete window.data();
}

std::unique_ptr<SettingsWindowPort> MakeSettingsWindows(TZERoriBot& bot) {
  return std::make_unique<SettingsWindows>(bot);
}

}  // namespace kestrava
