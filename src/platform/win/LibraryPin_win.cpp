// Keeping the library loaded for threads left running at unload (Windows):
// each leavable thread holds its own reference on the DLL and drops it with
// FreeLibraryAndExitThread, so there is nothing to do here.
#include "platform/OwnedThreads.h"

namespace kestrava {

void KeepLibraryForLeftThreads() {}

}  // namespace kestrava
