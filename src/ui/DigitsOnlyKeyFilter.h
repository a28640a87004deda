// DigitsOnlyKeyFilter: installed on the number fields of the settings window
// ("UIN" and the owner's UIN). A typed character other than the digits 0 to 9
// is dropped, whether typed as a key or committed by an input method (dead
// keys, compose sequences, an IME). Backspace, keys that type nothing
// (arrows, Delete, Home), control characters and shortcuts with Ctrl (the
// clipboard's among them) pass, so pasted text is not filtered.
//
// Owner: the field it is installed on (its QObject parent). Thread: the main
// thread.
#pragma once

#include <QObject>

namespace kestrava {

class DigitsOnlyKeyFilter final : public QObject {
 public:
  explicit DigitsOnlyKeyFilter(QObject* parent);

  // True when a key that types `text` may reach the field.
  static bool Allows(const QString& text);
  // The digits 0 to 9 of `text`, in order.
  static QString DigitsOf(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kestrava
