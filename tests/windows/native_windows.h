// What the tests of the native settings windows read from a window through
// window messages: texts in the plug-in's code page, the shown top-level
// windows of a process, and every control of a window against the
// description it was made from.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/form/WindowDescription.h"
#include "ui/win/ControlIds.h"

namespace kestrava::testing {

// A window's text in the plug-in's 1251 bytes.
inline std::string Cp1251(const std::wstring& wide) {
  std::string out(wide.size(), '\0');
  const int n = ::WideCharToMultiByte(1251, 0, wide.data(), static_cast<int>(wide.size()),
                                      out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return out;
}

inline std::wstring TextOf(HWND window) {
  wchar_t buffer[4096] = {};
  ::SendMessageW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

// Top-level windows of one process and class (and caption, when given) that
// are shown: a window is shown once its controls are made and loaded.
inline std::vector<HWND> WindowsOf(DWORD process, const wchar_t* className,
                                   const wchar_t* caption = nullptr) {
  std::vector<HWND> found;
  HWND after = nullptr;
  while ((after = ::FindWindowExW(nullptr, after, className, caption)) != nullptr) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(after, &owner);
    if (owner == process && ::IsWindowVisible(after)) found.push_back(after);
  }
  return found;
}

// The window has the description's size, frame and caption, and every
// control of it at its place, with its text and kind's style.
inline void ExpectEveryControlOf(HWND window, const WindowDescription& description) {
  SCOPED_TRACE(std::string(description.name));
  RECT client{};
  ::GetClientRect(window, &client);
  EXPECT_EQ(client.right, description.clientWidth);
  EXPECT_EQ(client.bottom, description.clientHeight);
  EXPECT_EQ(Cp1251(TextOf(window)), description.caption);
  const LONG style = ::GetWindowLongW(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  for (const ControlDescription& c : description.controls) {
    SCOPED_TRACE(std::string(c.name));
    HWND control = ::GetDlgItem(window, win::ControlIdOf(description, c.name));
    ASSERT_NE(control, nullptr);
    RECT r{};
    ::GetWindowRect(control, &r);
    POINT topLeft{r.left, r.top};
    ::ScreenToClient(window, &topLeft);
    const ControlDescription* group = c.parent.empty() ? nullptr : description.Find(c.parent);
    EXPECT_EQ(topLeft.x, c.rect.left + (group ? group->rect.left : 0));
    EXPECT_EQ(topLeft.y, c.rect.top + (group ? group->rect.top : 0));
    if (c.kind == ControlKind::Button || c.kind == ControlKind::Label ||
        c.kind == ControlKind::CheckBox || c.kind == ControlKind::GroupBox) {
      EXPECT_EQ(Cp1251(TextOf(control)), c.text);
    }
    const LONG controlStyle = ::GetWindowLongW(control, GWL_STYLE);
    if (c.kind == ControlKind::Edit) {
      EXPECT_EQ((controlStyle & ES_PASSWORD) != 0, c.Has(kPassword));
      if (c.Has(kPassword)) {
        EXPECT_EQ(::SendMessageW(control, EM_GETPASSWORDCHAR, 0, 0), L'*');
      }
    }
    if (c.kind == ControlKind::ComboBox) {
      // A list only, or a list that drops down from an edit field.
      EXPECT_EQ(controlStyle & 3, c.Has(kListOnly) ? CBS_DROPDOWNLIST : CBS_DROPDOWN);
      ASSERT_EQ(::SendMessageW(control, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(c.items.size()));
      for (std::size_t i = 0; i < c.items.size(); ++i) {
        wchar_t item[256] = {};
        ::SendMessageW(control, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
        EXPECT_EQ(Cp1251(item), c.items[i]);
      }
    }
  }
}

}  // namespace kestrava::testing
