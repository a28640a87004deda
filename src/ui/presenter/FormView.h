// FormView: a settings window as its presenter sees it, made from a window
// description (ui/form/WindowDescription.h). The Qt windows and the native
// Win32 windows each implement it once for both windows; the tests of the
// windows' behaviour implement it with plain values.
//
// Controls are named by their design names. A name the window's description
// does not have, or a control of another kind than the call needs, is a
// programming error: the process stops (WindowDescription::Named).
// Texts are the plug-in's Windows-1251 bytes.
//
// Owner: the window itself; its presenter holds a reference for the
// window's life. Thread: the main thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ui/form/FormFields.h"

namespace kestrava {

class FormView {
 public:
  // --- controls ---
  // An edit field's text, or the text in a drop-down list's edit field.
  virtual std::string Text(std::string_view control) const = 0;
  virtual void SetText(std::string_view control, std::string_view ansi1251) = 0;
  // A check box's tick; setting it runs the box's enable rule when the tick
  // changes, as a click would.
  virtual bool Checked(std::string_view control) const = 0;
  virtual void SetChecked(std::string_view control, bool checked) = 0;
  virtual void SetVisible(std::string_view control, bool visible) = 0;
  // A drop-down list's selected item (-1 for none); selecting one shows its
  // text in the list's edit field.
  virtual int Selected(std::string_view control) const = 0;
  virtual void Select(std::string_view control, int index) = 0;
  // Adds one line at the end of a multi-line text box.
  virtual void AppendLine(std::string_view control, std::string_view ansi1251) = 0;

  // --- the window ---
  // Shows a window just made; it reports Shown to its presenter as it
  // appears, so it is filled before the user sees it.
  virtual void Show() = 0;
  // Brings the window to the front with the keyboard focus (restored when
  // minimised).
  virtual void Focus() = 0;
  // The error box of a failed save, modal, over the window. The window (and
  // its presenter) may be gone once it returns: nothing of either may be
  // used afterwards.
  virtual void ShowSaveError(std::string_view ansi1251) = 0;
  // Starts the window's close delay: CloseDelayElapsed is reported once, `ms`
  // milliseconds later, unless the window has closed by then. False when no
  // timer could be started.
  virtual bool StartCloseDelay(int ms) = 0;
  // Closes the window as its close box does; it reports Closed and is
  // destroyed. Nothing of the window or its presenter may be used after it.
  virtual void Close() = 0;
  // Destroys the window at once, whatever it is doing (the bot is going
  // away); whether it reports Closed is the toolkit's affair.
  virtual void Destroy() = 0;

 protected:
  ~FormView() = default;
};

// Fills the controls of `fields` from `values`, in the table's order, and
// reads them back.
template <class Values>
void ShowFormValues(FormView& view, std::span<const FormField<Values>> fields,
                    const Values& values) {
  for (const FormField<Values>& f : fields) {
    if (f.text != nullptr) view.SetText(f.control, values.*(f.text));
    else view.SetChecked(f.control, values.*(f.checked));
  }
}
template <class Values>
void ReadFormValues(const FormView& view, std::span<const FormField<Values>> fields,
                    Values& values) {
  for (const FormField<Values>& f : fields) {
    if (f.text != nullptr) values.*(f.text) = view.Text(f.control);
    else values.*(f.checked) = view.Checked(f.control);
  }
}

}  // namespace kestrava
