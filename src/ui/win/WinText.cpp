#include "ui/win/WinText.h"

#include "platform/CodePage.h"

namespace kestrava::win {

std::wstring Wide(std::string_view ansi1251) {
  const std::u16string wide = CodePageToUtf16(ansi1251, CodePage::Win1251);
  return std::wstring(wide.begin(), wide.end());
}

std::string Ansi(std::wstring_view wide) {
  const std::u16string text(wide.begin(), wide.end());
  return Utf16ToCodePage(text, CodePage::Win1251, '?');
}

std::string OneLineAnsi(std::wstring_view wide) {
  const std::size_t end = wide.find_first_of(std::wstring_view(L"\r\n\0", 3));
  return Ansi(wide.substr(0, end));
}

std::wstring TextOf(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
}

}  // namespace kestrava::win
