// DescribedWindow: a Qt settings window built from its toolkit-free
// description (ui/form/WindowDescription.h), which the native Win32 windows
// are built from too, and the Qt view (FormView) its presenter works on.
//
// Building makes the fixed dialog frame with its caption, size and base
// font, then every control in the description's order (so its tab order),
// each with its kind's widget, place, text, font, hint and what it starts
// as, and the enable rules that tie controls to the check box that enables
// them. Each control's object name is its design name.
//
// The window reports to its presenter: Shown when shown anew (not when
// restored from the task bar), Clicked for a button or a picture, the end
// of the close delay, and Closed when it has closed; a closed window is
// destroyed when control returns to the event loop.
//
// Owner: the window registry (SettingsWindows.h); the window owns every
// widget made here. Thread: the main thread.
#pragma once

#include <QWidget>

#include <string>
#include <string_view>

#include "ui/form/WindowDescription.h"
#include "ui/presenter/FormPresenter.h"
#include "ui/presenter/FormView.h"

class QTimer;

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

class DescribedWindow : public QWidget, public FormView {
 public:
  std::string Text(std::string_view control) const override;
  void SetText(std::string_view control, std::string_view ansi1251) override;
  bool Checked(std::string_view control) const override;
  void SetChecked(std::string_view control, bool checked) override;
  void SetVisible(std::string_view control, bool visible) override;
  int Selected(std::string_view control) const override;
  void Select(std::string_view control, int index) override;
  void AppendLine(std::string_view control, std::string_view ansi1251) override;

  void Show() override;
  void Focus() override;
  void ShowSaveError(std::string_view ansi1251) override;
  bool StartCloseDelay(int ms) override;
  void Close() override;
  void Destroy() override;

 protected:
  explicit DescribedWindow(const WindowDescription& description);

  // The presenter the window reports to.
  virtual FormPresenter& Presenter() = 0;
  // The timer of the close delay: single-shot, precise (it never fires
  // early), stopped when the window closes.
  QTimer* CloseDelayTimer() const { return closeDelay_; }

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The control of that design name (an unknown name stops the process).
  QWidget* Control(std::string_view name) const;
  template <class T>
  T* ControlOfKind(std::string_view name) const {
    T* control = nullptr;
    DescribedControl(this, description_.Named(name).name, control);
    return control;
  }
  void RouteClicks();

  const WindowDescription& description_;
  QTimer* closeDelay_;
};

}  // namespace kestrava
