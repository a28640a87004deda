// Keeping the library loaded for threads left running at unload (Windows):
// each leavable thread holds its own reference on the DLL and drops it with
// FreeLibraryAndExitThread when it was left.
#include <windows.h>

#include "platform/LibraryPin.h"

namespace kestrava {

void KeepLibraryForLeftThreads() {}

ThreadLibraryHold::ThreadLibraryHold() {
  HMODULE module = nullptr;
  // The module that holds this code, counted once more.
  if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<LPCWSTR>(&KeepLibraryForLeftThreads), &module)) {
    module_ = module;
  }
}

ThreadLibraryHold::~ThreadLibraryHold() {
  if (module_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(module_));
}

void ThreadLibraryHold::EndLeftThread() {
  HMODULE module = static_cast<HMODULE>(std::exchange(module_, nullptr));
  // Does not return into the (possibly unmapped) library.
  if (module != nullptr) ::FreeLibraryAndExitThread(module, 0);
  ::ExitThread(0);
}

}  // namespace kestrava
