/*
 * Holds at most one settings presenter and one connection presenter. Open and OpenConnection make
 * a window only when none is held and the toolkit can make one, and show it once made. A Closed
 * report clears a pointer only while it still names the presenter that reports, so a late report
 * cannot drop a newer window.
 */
#include "ui/presenter/WindowRegistry.h"

#include <utility>

#include "ui/presenter/ConnectionWindowPresenter.h"
#include "ui/presenter/SettingsWindowPresenter.h"

namespace kestrava {

WindowRegistry::WindowRegistry(TZERoriBot& bot) : bot_(bot) {}

void WindowRegistry::Open(Language language) {
  // An open settings window is left as it is: it gets no focus and keeps its language.
  if (settings_ != nullptr || !CanMakeWindows()) return;
  settingsLanguage_ = language;
  settings_ = MakeSettingsWindow(language);
  if (settings_ != nullptr) settings_->View().Show();
}

void WindowRegistry::OpenConnection() {
  if (connection_ != nullptr) {
    connection_->View().Focus();
    return;
  }
  if (!CanMakeWindows()) return;
  // The language of the settings window opened last, or Russian if none has been opened yet.
  connection_ = MakeConnectionWindow(settingsLanguage_);
  if (connection_ != nullptr) connection_->View().Show();
}

bool WindowRegistry::IsOpen() const { return settings_ != nullptr; }

void WindowRegistry::AppendScreenLine(const std::string& line) {
  if (settings_ != nullptr) settings_->AddScreenLine(line);
}

void WindowRegistry::ShowConnectionState(int connectionState) {
  if (settings_ != nullptr) settings_->ShowConnectionState(connectionState);
}

void WindowRegistry::SettingsWindowClosed(const SettingsWindowPresenter* window) {
  if (settings_ == window) settings_ = nullptr;
}

void WindowRegistry::ConnectionWindowClosed(const ConnectionWindowPresenter* window) {
  if (connection_ == window) connection_ = nullptr;
}

void WindowRegistry::CloseAll() {
  // Forgotten first: a window destroyed here may still report its closing.
  SettingsWindowPresenter* settings = std::exchange(settings_, nullptr);
  ConnectionWindowPresenter* connection = std::exchange(connection_, nullptr);
  if (settings != nullptr) settings->View().Destroy();
  if (connection != nullptr) connection->View().Destroy();
  // Runs after both destroys, so windows closed earlier but not yet destroyed go too.
  DestroyClosedWindows();
}

}  // namespace kestrava
