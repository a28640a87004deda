// The host boundary's code page on Linux: Windows-1251.
#include "platform/CodePage.h"

namespace kestrava {

std::u16string SystemAnsiToUtf16(std::string_view bytes) {
  return CodePageToUtf16(bytes, CodePage::Win1251);
}

std::string Utf16ToSystemAnsi(std::u16string_view text) {
  return Utf16ToCodePage(text, CodePage::Win1251);
}

}  // namespace kestrava
