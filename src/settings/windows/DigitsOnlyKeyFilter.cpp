#include "settings/windows/DigitsOnlyKeyFilter.h"

#include <QKeyEvent>

namespace kestrava {

DigitsOnlyKeyFilter::DigitsOnlyKeyFilter(QObject* parent) : QObject(parent) {}

bool DigitsOnlyKeyFilter::Allows(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool digit = u >= u'0' && u <= u'9';
    // Control characters: backspace, and what Ctrl+letter shortcuts type.
    const bool control = u < 0x20 || u == 0x7F;
    if (!digit && !control) return false;
  }
  return true;
}

bool DigitsOnlyKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Shortcuts (Ctrl+V among them) are commands, not typed characters.
    const Qt::KeyboardModifiers mods = key->modifiers();
    const bool shortcut = (mods & (Qt::ControlModifier | Qt::MetaModifier)) && !(mods & Qt::AltModifier);
    if (!shortcut && !Allows(key->text())) return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kestrava
