// Internal to the Windows platform sources: paths are UTF-8 texts in
// between and wide (UTF-16) names at every system call, and a system error
// code as the text the system gives for it.
//
// Thread: any.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrava::win_path {

// `path` as a wide name; false for an empty path or one that holds a zero
// byte (no such file).
bool ToWide(std::string_view path, std::wstring& out);

// `length` wide characters from `text` as UTF-8.
std::string FromWide(const wchar_t* text, std::size_t length);

// The system's text for `code` in the system ANSI code page, without its
// final full stop and line end ("error N" when the system has none).
std::string ErrorReason(DWORD code);

}  // namespace kestrava::win_path
