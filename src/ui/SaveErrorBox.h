// The error box of a failed save of a settings window: modal, with the
// save's caption and an OK button.
//
// Thread: the main thread.
#pragma once

#include <string_view>

class QWidget;

namespace kestrava {

// `text` is Windows-1251, as a save's outcome gives it.
void ShowSaveError(QWidget* window, std::string_view text);

}  // namespace kestrava
