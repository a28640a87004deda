// The host boundary's code page on Windows: the system's ANSI code page.
#include <windows.h>

#include <climits>

#include "platform/CodePage.h"

namespace kestrava {

// Measures first with no output buffer, then converts into a string of exactly that many UTF-16
// units. Empty input, input longer than INT_MAX bytes, or bytes the system rejects all give an
// empty string.
std::u16string SystemAnsiToUtf16(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int n = static_cast<int>(bytes.size());
  const int units = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, nullptr, 0);
  if (units <= 0) return {};
  std::u16string out(static_cast<std::size_t>(units), u'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, reinterpret_cast<wchar_t*>(out.data()), units);
  return out;
}

// Works like SystemAnsiToUtf16 in reverse, with the same two passes and the same empty results.
// The byte count from the first pass sizes the string that the second pass fills.
std::string Utf16ToSystemAnsi(std::u16string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int n = static_cast<int>(text.size());
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int bytes = ::WideCharToMultiByte(CP_ACP, 0, wide, n, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide, n, out.data(), bytes, nullptr, nullptr);
  return out;
}

}  // namespace kestrava
