// FormWindow: what both native settings windows share. It registers the
// window classes (the program's icon from the DLL's resources), makes a
// window with a fixed single border and only the system menu and close box,
// its client area the size of the description (AdjustWindowRectEx), makes
// its controls from the description, and routes the window's messages to
// the concrete window.
//
// A window object lives as long as its Win32 window: it deletes itself when
// the window is destroyed (close box, Cancel, the registry closing it, or
// its owner going away), after OnDestroyed. Nothing may touch the object
// after a call that can destroy the window (DestroyWindow, a modal message
// box).
//
// Owner: the window itself (see above); the registry Win32SettingsWindows
// keeps pointers to the open ones. Thread: the main thread.
#pragma once

#include <windows.h>

#include "ui/form/WindowDescription.h"
#include "ui/win/FormControls.h"

namespace kestrava::win {

class FormWindow {
 public:
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  HWND Handle() const { return window_; }
  // Brings the window to the front with the keyboard focus on the control
  // that last had it (the first one at first).
  void Focus();
  // Destroys the window (and so this object).
  void Destroy();

  // Registers both window classes; false if they cannot be. Unregister
  // removes them again once no window of them is left (before the DLL goes).
  static bool RegisterClasses(HINSTANCE module);
  static void UnregisterClasses(HINSTANCE module);
  // The module (DLL) the windows and their resources belong to.
  static HINSTANCE Module();

 protected:
  explicit FormWindow(const WindowDescription& description);
  virtual ~FormWindow();

  // Makes the window of that class with its controls, hidden; false (and
  // the object deleted) when it cannot be made.
  bool Create(const wchar_t* className, HWND owner);

  // Shows the window and gives its first control the focus.
  void ShowAndFocus();

  // A control's notification (WM_COMMAND).
  virtual void OnCommand(const ControlDescription& control, int code) = 0;
  virtual void OnTimer(UINT_PTR /*id*/) {}
  // The window is being destroyed; the object is deleted next.
  virtual void OnDestroyed() = 0;

  FormControls controls_;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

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
