// FormControls: the child controls of one native settings window, made by
// walking its WindowDescription (kind, place, text, font, hint, flags,
// enable rule, picture), so the Win32 and the Qt windows cannot drift.
//
// Each control is a child of the window (a group box's controls too, placed
// inside it), with the identifier ControlIdOf gives. Edits with kDigitsOnly
// drop typed characters other than 0-9 and control keys (backspace, and the
// Ctrl+letter keys that copy and paste); pasted text is not filtered.
// Password edits show '*'. Hints are tooltips. A check box's enable rule
// runs when its value changes, by a click or by SetChecked: it enables the
// controls it governs while ticked (a group box with everything in it) and
// empties those marked kClearedWhenDisabled when it turns off. A control in
// a group box is enabled when both it and its group are.
//
// Owner: the window it belongs to; Create once, after the window exists.
// The controls are destroyed with the window, then the fonts and pictures
// here. Thread: the main thread.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "ui/form/WindowDescription.h"
#include "ui/win/WinFonts.h"

namespace kestrava::win {

class FormControls {
 public:
  explicit FormControls(const WindowDescription& description);
  ~FormControls();
  FormControls(const FormControls&) = delete;
  FormControls& operator=(const FormControls&) = delete;

  // Makes every control inside `window`; false if one could not be made.
  bool Create(HWND window, HINSTANCE module);

  // The description of the control with that identifier (null for none).
  const ControlDescription* ById(int id) const;

  // Controls are named by their design names; a name the description does
  // not have stops the process (WindowDescription::Named).

  // Edit and combo-box texts as one line of 1251 bytes, and setting them.
  std::string Text(std::string_view name) const;
  void SetText(std::string_view name, std::string_view ansi1251);
  bool Checked(std::string_view name) const;
  // Ticks or clears a check box; runs its enable rule when the value changed.
  void SetChecked(std::string_view name, bool checked);
  // The enable rule of a check box, after its value has changed.
  void ApplyRuleOf(std::string_view box);
  void SetVisible(std::string_view name, bool visible);
  // A combo box's selected item (-1 for none) and selecting one.
  int Selected(std::string_view name) const;
  void Select(std::string_view name, int index);
  // Adds a line at the end of a multi-line text box.
  void AppendLine(std::string_view name, std::string_view ansi1251);

 private:
  struct Entry {
    const ControlDescription* description = nullptr;
    HWND handle = nullptr;
    bool ownEnabled = true;
  };
  Entry& Find(std::string_view name);
  const Entry& Find(std::string_view name) const;
  HWND MakeControl(HWND window, HINSTANCE module, const ControlDescription& c, int id);
  void AddHint(HWND window, HWND control, const std::string& hint);
  HBITMAP PictureFor(HINSTANCE module, PictureKind kind);
  void RefreshEnabled();

  const WindowDescription& description_;
  std::vector<Entry> entries_;
  WindowFonts fonts_;
  HWND tooltip_ = nullptr;
  std::vector<HBITMAP> pictures_;
};

}  // namespace kestrava::win
