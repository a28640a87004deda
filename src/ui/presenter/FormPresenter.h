// FormPresenter: what a settings window reports to its presenter. Each
// toolkit's window turns its own events (signals, window messages) into
// these calls and nothing more; what they do is the presenter's.
//
// Owner: the window, which holds its presenter. Thread: the main thread.
#pragma once

#include <string_view>

namespace kestrava {

class FormPresenter {
 public:
  // The window is shown anew (not when restored from the task bar).
  virtual void Shown() = 0;
  // A button or a picture was clicked (design name). A click may destroy
  // the window: the window uses nothing of itself after reporting it.
  virtual void Clicked(std::string_view control) = 0;
  // The delay started by FormView::StartCloseDelay has run out. May destroy
  // the window, like a click.
  virtual void CloseDelayElapsed() = 0;
  // The window has closed (close box, Cancel, or being destroyed); it is
  // destroyed next.
  virtual void Closed() = 0;

 protected:
  ~FormPresenter() = default;
};

}  // namespace kestrava
