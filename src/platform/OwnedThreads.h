// Threads of the plug-in that nobody joins where they end: a socket thread
// that releases itself, the worker of a timer destroyed inside its own tick,
// a drive probe. They are handed over here instead of being detached. Ended
// ones are joined when the next one is handed over, and unloading joins them
// all, so no code of the library runs after its host unloads it.
//
// Each thread sets its `ended` flag as its last act (after it no longer
// touches any object), so joining an ended thread waits only for its return.
//
// A drive probe may hang in a system call on a drive that does not answer.
// Such a thread is handed over as leavable: unloading waits for it only up
// to a time limit and then leaves it running, detached. A leavable thread
// touches nothing but what it owns through shared_ptr, keeps the library in
// memory while it runs (platform/LibraryPin.h), and ends with
// ClaimThreadEnd: when that says it was left, nobody waits for it any more.
// StartLeavableThread does all of this around a piece of work.
//
// Thread: HandOverThread from any thread (never hand a thread over from
// inside one that is still to be joined here other than itself);
// JoinHandedOverThreads on the main thread, never from a handed-over thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace kestrava {

using ThreadEndedFlag = std::shared_ptr<std::atomic<bool>>;

inline ThreadEndedFlag NewThreadEndedFlag() { return std::make_shared<std::atomic<bool>>(false); }

// Takes `thread` to be joined later; joins the threads handed over earlier
// that have ended since.
void HandOverThread(std::thread thread, ThreadEndedFlag ended);

// Whether a leavable thread ended (it is joined) or was left at unload.
using ThreadLeaveFlag = std::shared_ptr<std::atomic<int>>;
ThreadLeaveFlag NewThreadLeaveFlag();
// HandOverThread for a thread that unloading may leave running.
void HandOverLeavableThread(std::thread thread, ThreadEndedFlag ended, ThreadLeaveFlag leave);
// Called by a leavable thread as it ends, before setting its ended flag:
// true when it ends as usual, false when it was already left (it is
// detached then, and nobody waits for it any more).
bool ClaimThreadEnd(const ThreadLeaveFlag& leave);
// Detaches the leavable threads that are still running and takes them off
// the list; they can no longer claim their end. Returns how many were left.
// When it leaves any, the library is kept loaded for them where the system
// needs that (KeepLibraryForLeftThreads).
std::size_t LeaveRunningLeavableThreads();

// Runs `work` on a new leavable thread, handed over here, that holds the
// library (ThreadLibraryHold), drops `work` (and with it all it captured)
// when it returns, and then claims its end: joined as usual, or, when it
// was left at unload, ended so that it never runs in an unloaded library.
// `work` must touch only what it owns; what it throws is caught and logged.
// False (and `work` dropped) when no thread can be started.
bool StartLeavableThread(std::function<void()> work);

// Joins every handed-over thread, waiting for those still running. Returns
// how many were joined.
std::size_t JoinHandedOverThreads();

// Joins the handed-over threads that have ended; never waits for a running
// one. Returns how many were joined.
std::size_t JoinEndedHandedOverThreads();

// Threads handed over and not joined yet.
std::size_t HandedOverThreadCount();

}  // namespace kestrava
