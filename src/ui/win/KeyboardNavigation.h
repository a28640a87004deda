// Keyboard navigation in the native settings windows: Tab and Shift+Tab move
// between the controls in the description's order, arrow keys and the space
// bar work as in a dialog. A host's message loop calls IsDialogMessage only
// for its own windows, so while a window of the plug-in is open a message
// hook on the main thread hands that window's keyboard messages to
// IsDialogMessageW. The hook is removed when the last window has closed, so
// nothing of it outlives the DLL.
//
// Thread: the main thread.
#pragma once

#include <windows.h>

namespace kestrava::win {

// Starts and stops keyboard navigation for one top-level window.
void AddNavigableWindow(HWND window);
void RemoveNavigableWindow(HWND window);

}  // namespace kestrava::win
