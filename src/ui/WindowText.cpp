/*
 * Converts between QString and Windows-1251 bytes through the code-page functions, handing over
 * the UTF-16 code units by reinterpreting the QChar and char16_t buffers, which hold the same
 * 16-bit units.
 */
#include "ui/WindowText.h"

#include "platform/CodePage.h"

namespace kestrava {

QString FromAnsi(std::string_view bytes) {
  const std::u16string wide = CodePageToUtf16(bytes, CodePage::Win1251);
  return QString(reinterpret_cast<const QChar*>(wide.data()), static_cast<qsizetype>(wide.size()));
}

std::string ToAnsi(const QString& text) {
  const std::u16string_view wide(reinterpret_cast<const char16_t*>(text.utf16()),
                                 static_cast<std::size_t>(text.size()));
  return Utf16ToCodePage(wide, CodePage::Win1251, '?');
}

}  // namespace kestrava
