// The ordered writes of a settings window's save. Each step writes one key
// to the INI file at once; the first step that fails (a number field that
// does not convert, a file that cannot be written) stops the save there, so
// the keys before it stay written and the keys after it keep their old
// values. The window then shows ErrorText to the user.
//
// Owner: the window's save routine, for one save. Thread: the main thread.
#pragma once

#include <QString>

#include <string_view>

#include "settings/SettingsStore.h"

class QWidget;

namespace kestrava {

class SaveSteps {
 public:
  explicit SaveSteps(SettingsStore store);

  // Each returns false once the save has failed (at this step or before).
  bool Text(std::string_view section, std::string_view key, const QString& fieldText);
  // The field's text converted strictly to a 32-bit integer, written in decimal.
  bool Integer(std::string_view section, std::string_view key, const QString& fieldText);
  bool Bool(std::string_view section, std::string_view key, bool value);
  bool Int(std::string_view section, std::string_view key, int value);
  bool Secret(std::string_view section, std::string_view key, SecretKind kind,
              const QString& fieldText);

  bool Failed() const { return failed_; }
  // The text shown to the user when the save failed.
  const QString& ErrorText() const { return error_; }

 private:
  bool Written(bool ok);

  SettingsStore store_;
  bool failed_ = false;
  QString error_;
};

// The message box of a failed save, modal, with an OK button.
void ShowSaveError(QWidget* window, const QString& text);

}  // namespace kestrava
