// Text encodings: the Windows 8-bit code pages 1250, 1251 and 1252, UTF-8,
// UTF-16 and UCS-2 big-endian.
//
// Windows-1251 is the plug-in's own 8-bit code page. Bytes that a page leaves
// undefined (0x98 in 1251, 0x81 0x8D 0x8F 0x90 0x9D in 1252, and so on)
// map to the UTF-16 unit of the same value, as Windows' converter does, so
// every byte survives a round trip.
//
// Thread: any; all functions are pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrava {

enum class CodePage { Win1250, Win1251, Win1252 };

// 8-bit text in `cp` to UTF-16: one unit per byte.
std::u16string CodePageToUtf16(std::string_view bytes, CodePage cp);
// UTF-16 to 8-bit text in `cp`: one byte per unit (a surrogate pair counts
// as one character); characters the page cannot hold become `replacement`.
std::string Utf16ToCodePage(std::u16string_view text, CodePage cp, char replacement = '?');

// UTF-8 to UTF-16. Malformed sequences (bad lead or continuation bytes,
// overlong forms, surrogates, values above U+10FFFF, truncation) become
// U+FFFD, one per offending byte.
std::u16string Utf8ToUtf16(std::string_view utf8);
// UTF-16 to UTF-8. Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// UCS-2 big-endian bytes to UTF-16 (a trailing odd byte is dropped), and back.
std::u16string Ucs2BeToUtf16(std::string_view bytes);
std::string Utf16ToUcs2Be(std::u16string_view text);

// Texts crossing the host interface: the system's ANSI code page to and from
// UTF-16. On Windows that is the system's own ANSI code page (GetACP); on
// Linux, whose host stand-in has none, it is Windows-1251. The plug-in's own
// texts stay Windows-1251 bytes either way.
std::u16string SystemAnsiToUtf16(std::string_view bytes);
std::string Utf16ToSystemAnsi(std::u16string_view text);

// Source literals are UTF-8; this gives their exact code-page bytes, e.g.
// AnsiText("Закачано") is the Windows-1251 text the bot sends.
std::string AnsiText(std::string_view utf8, CodePage cp = CodePage::Win1251);

}  // namespace kestrava
