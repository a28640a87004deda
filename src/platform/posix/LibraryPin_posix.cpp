// Keeping the library loaded for threads left running at unload (Linux).
#include <dlfcn.h>
#include <link.h>

#include <string>

#include "platform/Diagnostics.h"
#include "platform/LibraryPin.h"

namespace kestrava {

namespace {
// An address inside this library (or program), to find it by.
const char kAnchor = 0;
}  // namespace

void KeepLibraryForLeftThreads() {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(&kAnchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return;
  // Linked into the program itself: it is never unloaded.
  if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') return;
  // Opening the loaded library again with RTLD_NODELETE marks it never to
  // be unloaded; the extra reference is kept on purpose.
  if (dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) == nullptr) {
    LogDiagnostic(std::string("could not keep the library loaded for a thread left running: ") +
                  map->l_name);
  }
}

// The library is kept whole by KeepLibraryForLeftThreads: a thread holds
// nothing of its own.
ThreadLibraryHold::ThreadLibraryHold() = default;
ThreadLibraryHold::~ThreadLibraryHold() = default;
void ThreadLibraryHold::EndLeftThread() {}

}  // namespace kestrava
