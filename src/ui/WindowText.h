// Texts between the windows (Unicode) and the plug-in and its INI file
// (8-bit Windows-1251).
//
// Thread: any; pure functions.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace kestrava {

// Windows-1251 bytes to Unicode.
QString FromAnsi(std::string_view bytes);

// Unicode to Windows-1251; characters the code page lacks become '?'.
std::string ToAnsi(const QString& text);

}  // namespace kestrava
