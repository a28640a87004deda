// Texts between the plug-in's Windows-1251 bytes and the wide (UTF-16) API
// that the native windows use, so Cyrillic shows whatever the system's ANSI
// code page is.
//
// Thread: any.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kestrava::win {

// 1251 bytes to a wide text.
std::wstring Wide(std::string_view ansi1251);
// A wide text to 1251 bytes; characters 1251 has not become '?'.
std::string Ansi(std::wstring_view wide);
// The text of an edit field as one line of 1251 bytes: it ends at the first
// CR, LF or zero character (a profile line holds no more).
std::string OneLineAnsi(std::wstring_view wide);
// The window's text (GetWindowTextW).
std::wstring TextOf(HWND window);

}  // namespace kestrava::win
