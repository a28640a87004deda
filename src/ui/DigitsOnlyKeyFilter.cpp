#include "ui/DigitsOnlyKeyFilter.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace kestrava {

namespace {

bool IsDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

}  // namespace

DigitsOnlyKeyFilter::DigitsOnlyKeyFilter(QObject* parent) : QObject(parent) {}

bool DigitsOnlyKeyFilter::Allows(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // Control characters: backspace, and what Ctrl+letter shortcuts type.
    const bool control = u < 0x20 || u == 0x7F;
    if (!IsDigit(c) && !control) return false;
  }
  return true;
}

QString DigitsOnlyKeyFilter::DigitsOf(const QString& text) {
  QString digits;
  for (const QChar c : text) {
    if (IsDigit(c)) digits += c;
  }
  return digits;
}

bool DigitsOnlyKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Shortcuts (Ctrl+V among them) are commands, not typed characters.
    const Qt::KeyboardModifiers mods = key->modifiers();
    const bool shortcut =
        (mods & (Qt::ControlModifier | Qt::MetaModifier)) && !(mods & Qt::AltModifier);
    if (!shortcut && !Allows(key->text())) return true;
  } else if (event->type() == QEvent::InputMethod) {
    // Characters typed through an input method (dead keys, compose
    // sequences, an IME) arrive as its committed text: keep its digits only.
    auto* input = static_cast<QInputMethodEvent*>(event);
    const QString committed = input->commitString();
    const QString digits = DigitsOf(committed);
    if (digits != committed) {
      input->setCommitString(digits, input->replacementStart(), input->replacementLength());
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kestrava
