// FormWindow: what both native settings windows share, and the Win32 view
// (FormView) their presenters work on. It registers the window classes (the
// program's icon from the DLL's resources), makes a window with a fixed
// single border and only the system menu and close box, its client area the
// size of the description (AdjustWindowRectEx), and makes its controls from
// the description. It reports to the presenter: Shown as the window is
// first shown, Clicked for a button or a picture, the end of the close
// delay, and Closed as the window is destroyed; a check box's click runs its
// enable rule.
//
// A window object lives as long as its Win32 window: it deletes itself when
// the window is destroyed (close box, Cancel, the registry closing it, or
// its owner going away), after reporting Closed. Nothing may touch the object
// after a call that can destroy the window (DestroyWindow, a modal message
// box).
//
// Owner: the window itself (see above); the registry Win32SettingsWindows
// keeps pointers to the open ones. Thread: the main thread.
#pragma once

#include <windows.h>

#include "ui/form/WindowDescription.h"
#include "ui/presenter/FormPresenter.h"
#include "ui/presenter/FormView.h"
#include "ui/win/FormControls.h"

namespace kestrava::win {

class FormWindow : public FormView {
 public:
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  HWND Handle() const { return window_; }

  std::string Text(std::string_view control) const override;
  void SetText(std::string_view control, std::string_view ansi1251) override;
  bool Checked(std::string_view control) const override;
  void SetChecked(std::string_view control, bool checked) override;
  void SetVisible(std::string_view control, bool visible) override;
  int Selected(std::string_view control) const override;
  void Select(std::string_view control, int index) override;
  void AppendLine(std::string_view control, std::string_view ansi1251) override;

  // Shows the window and gives its first control the focus.
  void Show() override;
  // Brings the window to the front with the keyboard focus on the control
  // that last had it (the first one at first).
  void Focus() override;
  void ShowSaveError(std::string_view ansi1251) override;
  bool StartCloseDelay(int ms) override;
  // Both destroy the window (and so this object).
  void Close() override;
  void Destroy() override;

  // Registers both window classes; false if they cannot be. Unregister
  // removes them again once no window of them is left (before the DLL goes).
  static bool RegisterClasses(HINSTANCE module);
  static void UnregisterClasses(HINSTANCE module);
  // The module (DLL) the windows and their resources belong to.
  static HINSTANCE Module();

 protected:
  explicit FormWindow(const WindowDescription& description);
  virtual ~FormWindow();

  // The presenter the window reports to.
  virtual FormPresenter& Presenter() = 0;

  // Makes the window of that class with its controls, hidden; false (and
  // the object deleted) when it cannot be made.
  bool Create(const wchar_t* className, HWND owner);

 private:
  // A control's notification (WM_COMMAND).
  void OnCommand(const ControlDescription& control, int code);
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

  FormControls controls_;
  const WindowDescription& description_;
  HWND window_ = nullptr;
  // Set once CreateWindowExW has returned the window: from then on its
  // destruction deletes this object. A window that fails while being made
  // (Wine without a display) is destroyed inside CreateWindowExW, and Create
  // deletes the object instead.
  bool made_ = false;
  // The control that had the focus when the window was last left.
  HWND lastFocus_ = nullptr;
};

}  // namespace kestrava::win
