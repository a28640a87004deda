// The control identifiers of the native windows: each control of a window
// description gets kFirstControlId plus its place in the list. A test that
// drives a window through messages finds a control by its design name the
// same way. No Win32 here.
//
// Thread: any.
#pragma once

#include <string_view>

#include "ui/form/WindowDescription.h"

namespace kestrava::win {

inline constexpr int kFirstControlId = 100;

// The identifier of the named control, or -1 when the window has none.
inline int ControlIdOf(const WindowDescription& window, std::string_view name) {
  for (std::size_t i = 0; i < window.controls.size(); ++i) {
    if (window.controls[i].name == name) return kFirstControlId + static_cast<int>(i);
  }
  return -1;
}

// Window class names of the two windows.
inline constexpr wchar_t kSettingsWindowClass[] = L"KestravaSettingsWindow";
inline constexpr wchar_t kConnectionWindowClass[] = L"KestravaConnectionWindow";

}  // namespace kestrava::win
