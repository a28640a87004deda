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

// The value of a one-line edit field as stored: Windows-1251, ending before
// the first line break or zero character (pasted text may carry them, and a
// one-line field keeps only its first line).
std::string OneLineAnsi(const QString& text);

}  // namespace kestrava
