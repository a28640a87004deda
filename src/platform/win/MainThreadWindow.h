// The hidden message-only window that AttachMainThread makes on the host's
// thread (Windows only). Besides carrying hand-offs and main-thread timers,
// it owns the plug-in's own windows, as a library's application window does.
//
// Thread: the main thread.
#pragma once

#include <windows.h>

namespace kestrava {

// The window, or null while no thread is attached.
HWND MainThreadWindow();

}  // namespace kestrava
