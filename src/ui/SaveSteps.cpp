/*
 * Carries out the ordered key writes of one save through the settings store and records the first
 * failure. Every step returns false at once when an earlier one failed, so nothing after the
 * failure is written. Written turns a false write result into the failure, with the store's path
 * in its text. Integer fails without writing when the field does not convert strictly.
 */
#include "ui/SaveSteps.h"

#include <QMessageBox>
#include <QPointer>

#include <utility>

#include "ui/StrictInteger.h"
#include "ui/WindowText.h"

namespace kestrava {

SaveSteps::SaveSteps(SettingsStore store) : store_(std::move(store)) {}

bool SaveSteps::Written(bool ok) {
  if (!ok) {
    failed_ = true;
    // The path is decoded from the local 8-bit encoding.
    error_ = QStringLiteral("Unable to write to %1").arg(QString::fromLocal8Bit(store_.Path()));
  }
  return ok;
}

bool SaveSteps::Text(std::string_view section, std::string_view key, const QString& fieldText) {
  if (failed_) return false;
  return Written(store_.Profile().WriteString(section, key, OneLineAnsi(fieldText)));
}

bool SaveSteps::Integer(std::string_view section, std::string_view key, const QString& fieldText) {
  if (failed_) return false;
  const auto value = StrictToInt32(fieldText);
  if (!value) {
    failed_ = true;
    error_ = InvalidIntegerText(fieldText);
    return false;
  }
  return Written(store_.Profile().WriteInteger(section, key, *value));
}

bool SaveSteps::Bool(std::string_view section, std::string_view key, bool value) {
  if (failed_) return false;
  return Written(store_.Profile().WriteBool(section, key, value));
}

bool SaveSteps::Int(std::string_view section, std::string_view key, int value) {
  if (failed_) return false;
  return Written(store_.Profile().WriteInteger(section, key, value));
}

bool SaveSteps::Secret(std::string_view section, std::string_view key, SecretKind kind,
                       const QString& fieldText) {
  if (failed_) return false;
  return Written(store_.WriteSecret(section, key, kind, OneLineAnsi(fieldText)));
}

void ShowSaveError(QWidget* window, const QString& text) {
  // On the heap and guarded: should the window go away while the box waits
  // (the plug-in unloading), the box goes with it, and is not freed twice.
  QPointer<QMessageBox> box =
      new QMessageBox(QMessageBox::Critical, QStringLiteral("Kestrava"), text, QMessageBox::Ok, window);
  // If the window is deleted while exec runs, the box goes with it and the pointer becomes null,
  // so the delete below does nothing.
  box->exec();
  delete box.data();
}

}  // namespace kestrava
