// Internal to the platform layer: keeping this library's code in memory for
// the threads that unloading leaves running (platform/OwnedThreads.h), so
// that such a thread never returns into unmapped code after its host has
// unloaded the library.
//
// The systems differ in what they allow. On Linux a library cannot drop its
// own last reference and still end the thread that runs in it, so the
// loader is told never to unload it once a thread is left
// (KeepLibraryForLeftThreads), and the library stays loaded until the
// process ends. On Windows each leavable thread holds a reference of its own
// on the DLL (ThreadLibraryHold) and drops it with the call that ends the
// thread, so the DLL goes once its last left thread is done.
//
// Thread: any.
#pragma once

#include <utility>

namespace kestrava {

// Called when leavable threads are left running. Linux: marks the library
// never to be unloaded (loading it again gives the same copy). Windows:
// nothing, the threads hold the library themselves.
void KeepLibraryForLeftThreads();

// A leavable thread's own hold on the library, taken by the thread that
// starts it and moved into the thread. Dropped when it is destroyed (the
// thread ended as usual; the host still holds the library then).
class ThreadLibraryHold {
 public:
  ThreadLibraryHold();
  ~ThreadLibraryHold();
  ThreadLibraryHold(ThreadLibraryHold&& other) noexcept
      : module_(std::exchange(other.module_, nullptr)) {}
  ThreadLibraryHold(const ThreadLibraryHold&) = delete;
  ThreadLibraryHold& operator=(const ThreadLibraryHold&) = delete;
  ThreadLibraryHold& operator=(ThreadLibraryHold&&) = delete;

  // The last act of a thread that was left at unload, after it has dropped
  // everything else it held. Windows: drops the hold and ends the thread in
  // one system call that does not return into the library. Linux: returns;
  // the thread then returns as usual into the library kept in memory.
  void EndLeftThread();

 private:
  void* module_ = nullptr;  // Windows: the module handle the hold counts on
};

}  // namespace kestrava
