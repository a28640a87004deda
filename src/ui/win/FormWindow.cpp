#include "ui/win/FormWindow.h"

#include "ui/form/SaveForm.h"
#include "ui/win/ControlIds.h"
#include "ui/win/KeyboardNavigation.h"
#include "ui/win/ResourceIds.h"
#include "ui/win/WinText.h"

namespace kestrava::win {

namespace {

// No WS_CLIPCHILDREN: the window paints the dialog colour under its
// controls, group boxes included, which paint only their frame.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = 0;

// The timer of the close delay (StartCloseDelay).
constexpr UINT_PTR kCloseTimer = 1;

HICON gBigIcon = nullptr;
HICON gSmallIcon = nullptr;

HICON LoadProgramIcon(HINSTANCE module, int size) {
  return static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(KESTRAVA_IDI_PROGRAM), IMAGE_ICON,
                                         size, size, LR_DEFAULTCOLOR));
}

}  // namespace

FormWindow::FormWindow(const WindowDescription& description)
    : controls_(description), description_(description) {}

FormWindow::~FormWindow() = default;

HINSTANCE FormWindow::Module() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&FormWindow::Module), &module);
  return module;
}

bool FormWindow::RegisterClasses(HINSTANCE module) {
  if (gBigIcon == nullptr) gBigIcon = LoadProgramIcon(module, ::GetSystemMetrics(SM_CXICON));
  if (gSmallIcon == nullptr) gSmallIcon = LoadProgramIcon(module, ::GetSystemMetrics(SM_CXSMICON));
  for (const wchar_t* name : {kSettingsWindowClass, kConnectionWindowClass}) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &FormWindow::Procedure;
    wc.hInstance = module;
    wc.hIcon = gBigIcon;
    wc.hIconSm = gSmallIcon;
    wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = name;
    if (::RegisterClassExW(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return false;
  }
  return true;
}

void FormWindow::UnregisterClasses(HINSTANCE module) {
  // Fails harmlessly while a window of a class is still open.
  const bool settings = ::UnregisterClassW(kSettingsWindowClass, module) != FALSE;
  const bool connection = ::UnregisterClassW(kConnectionWindowClass, module) != FALSE;
  if (!settings || !connection) return;
  if (gBigIcon != nullptr) ::DestroyIcon(gBigIcon);
  if (gSmallIcon != nullptr) ::DestroyIcon(gSmallIcon);
  gBigIcon = nullptr;
  gSmallIcon = nullptr;
}

bool FormWindow::Create(const wchar_t* className, HWND owner) {
  HINSTANCE module = Module();
  RECT frame{0, 0, description_.clientWidth, description_.clientHeight};
  ::AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  const std::wstring caption = Wide(description_.caption);
  // WM_NCCREATE ties the window to this object. Should a system refuse the
  // hidden message-only window as an owner, the window is made without one
  // rather than not at all.
  HWND window = nullptr;
  for (HWND ownerTried : {owner, static_cast<HWND>(nullptr)}) {
    window = ::CreateWindowExW(kExStyle, className, caption.c_str(), kStyle, CW_USEDEFAULT,
                               CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                               ownerTried, nullptr, module, this);
    if (window != nullptr || ownerTried == nullptr) break;
  }
  if (window == nullptr || window_ == nullptr) {
    // Not made, or destroyed while being made: no window deletes this object.
    if (window != nullptr) ::DestroyWindow(window);
    delete this;
    return false;
  }
  made_ = true;
  // The window's own icons too, not only its class's, so the caption and
  // the task switcher show the program's icon whatever asks for it.
  ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(gBigIcon));
  ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(gSmallIcon));
  if (!controls_.Create(window, module)) {
    ::DestroyWindow(window);  // deletes this
    return false;
  }
  AddNavigableWindow(window);
  return true;
}

void FormWindow::Show() {
  Presenter().Shown();
  ::ShowWindow(window_, SW_SHOW);
  // The first control in tab order takes the focus, as in a dialog.
  if (HWND first = ::GetNextDlgTabItem(window_, nullptr, FALSE)) ::SetFocus(first);
}

void FormWindow::Focus() {
  if (::IsIconic(window_)) ::ShowWindow(window_, SW_RESTORE);
  ::SetForegroundWindow(window_);
  if (::IsChild(window_, ::GetFocus())) return;
  HWND control = lastFocus_ != nullptr && ::IsWindow(lastFocus_)
                     ? lastFocus_
                     : ::GetNextDlgTabItem(window_, nullptr, FALSE);
  if (control != nullptr) ::SetFocus(control);
}

void FormWindow::Destroy() {
  if (window_ != nullptr) ::DestroyWindow(window_);
}

void FormWindow::Close() { Destroy(); }

std::string FormWindow::Text(std::string_view control) const { return controls_.Text(control); }
void FormWindow::SetText(std::string_view control, std::string_view ansi1251) {
  controls_.SetText(control, ansi1251);
}
bool FormWindow::Checked(std::string_view control) const { return controls_.Checked(control); }
void FormWindow::SetChecked(std::string_view control, bool checked) {
  controls_.SetChecked(control, checked);
}
void FormWindow::SetVisible(std::string_view control, bool visible) {
  controls_.SetVisible(control, visible);
}
int FormWindow::Selected(std::string_view control) const { return controls_.Selected(control); }
void FormWindow::Select(std::string_view control, int index) { controls_.Select(control, index); }
void FormWindow::AppendLine(std::string_view control, std::string_view ansi1251) {
  controls_.AppendLine(control, ansi1251);
}

void FormWindow::ShowSaveError(std::string_view ansi1251) {
  // Modal: the window may be gone once the box returns (the plug-in
  // unloading meanwhile), so nothing of this object is used afterwards.
  ::MessageBoxW(window_, Wide(ansi1251).c_str(), Wide(kSaveErrorCaption).c_str(),
                MB_ICONERROR | MB_OK);
}

bool FormWindow::StartCloseDelay(int ms) {
  return ::SetTimer(window_, kCloseTimer, static_cast<UINT>(ms), nullptr) != 0;
}

void FormWindow::OnCommand(const ControlDescription& control, int code) {
  switch (control.kind) {
    case ControlKind::CheckBox:
      if (code == BN_CLICKED) controls_.ApplyRuleOf(control.name);
      break;
    case ControlKind::Button:
      if (code == BN_CLICKED) Presenter().Clicked(control.name);
      break;
    case ControlKind::Picture:
      if (code == STN_CLICKED) Presenter().Clicked(control.name);
      break;
    default: break;
  }
}

LRESULT CALLBACK FormWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<FormWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    if (self->made_) {
      RemoveNavigableWindow(window);
      self->Presenter().Closed();
      delete self;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  return self->Dispatch(message, wParam, lParam);
}

LRESULT FormWindow::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = window_;
  switch (message) {
    case WM_COMMAND:
      if (lParam != 0) {
        if (const ControlDescription* c = controls_.ById(LOWORD(wParam))) {
          // May destroy the window: nothing of this object is used after it.
          OnCommand(*c, HIWORD(wParam));
        }
        return 0;
      }
      break;
    case WM_TIMER:
      if (static_cast<UINT_PTR>(wParam) == kCloseTimer) {
        ::KillTimer(window, kCloseTimer);
        // May destroy the window: nothing of this object is used after it.
        Presenter().CloseDelayElapsed();
      }
      return 0;
    case WM_NEXTDLGCTL: {
      // Tab and Shift+Tab (IsDialogMessage asks the window, as it would a dialog).
      HWND next = lParam != 0
                      ? reinterpret_cast<HWND>(wParam)
                      : ::GetNextDlgTabItem(window, ::GetFocus(), wParam != 0 ? TRUE : FALSE);
      if (next != nullptr) ::SetFocus(next);
      return 0;
    }
    case WM_ACTIVATE:
      // Back to the control that had the focus when the window was left.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(window, focus)) lastFocus_ = focus;
      } else if (lastFocus_ != nullptr && ::IsWindow(lastFocus_)) {
        ::SetFocus(lastFocus_);
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // Labels, check boxes and group boxes on the dialog colour.
      HDC dc = reinterpret_cast<HDC>(wParam);
      ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
      ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    default: break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace kestrava::win
