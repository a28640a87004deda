// Builds a Qt settings window from its toolkit-free description
// (ui/form/WindowDescription.h), which the native Win32 windows are built
// from too: the fixed dialog frame with its caption, size and base font,
// then every control in the description's order (so its tab order), each
// with its kind's widget, place, text, font, hint and what it starts as, and
// the enable rules that tie controls to the check box that enables them.
//
// Each control's object name is its design name, so a window finds its
// controls with DescribedControl.
//
// Owner: the window built into owns every widget made here. Thread: the
// main thread.
#pragma once

#include <QWidget>

#include <span>
#include <string>
#include <string_view>

#include "ui/form/FormFields.h"
#include "ui/form/WindowDescription.h"

namespace kestrava {

void BuildDescribedWindow(QWidget* window, const WindowDescription& description);

// The control of that design name in `window`, which must exist and be a T
// (a window and its description that disagree are a programming error).
QWidget* DescribedWidget(const QWidget* window, std::string_view name);
[[noreturn]] void DescribedControlOfOtherKind(std::string_view name);
template <class T>
void DescribedControl(const QWidget* window, std::string_view name, T*& control) {
  // Not every control class declares Q_OBJECT, so no qobject_cast.
  control = dynamic_cast<T*>(DescribedWidget(window, name));
  if (control == nullptr) DescribedControlOfOtherKind(name);
}

// An edit field's text (as stored: 1251) and a check box's tick, by design
// name; setting a tick runs the box's enable rule when it changes.
std::string DescribedText(const QWidget* window, std::string_view name);
void SetDescribedText(const QWidget* window, std::string_view name, std::string_view ansi1251);
bool DescribedChecked(const QWidget* window, std::string_view name);
void SetDescribedChecked(const QWidget* window, std::string_view name, bool checked);

// Fills the controls of `fields` from `values`, in the table's order, and
// reads them back.
template <class Values>
void ShowFormValues(const QWidget* window, std::span<const FormField<Values>> fields,
                    const Values& values) {
  for (const FormField<Values>& f : fields) {
    if (f.text != nullptr) SetDescribedText(window, f.control, values.*(f.text));
    else SetDescribedChecked(window, f.control, values.*(f.checked));
  }
}
template <class Values>
void ReadFormValues(const QWidget* window, std::span<const FormField<Values>> fields,
                    Values& values) {
  for (const FormField<Values>& f : fields) {
    if (f.text != nullptr) values.*(f.text) = DescribedText(window, f.control);
    else values.*(f.checked) = DescribedChecked(window, f.control);
  }
}

}  // namespace kestrava
