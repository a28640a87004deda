// Internal to the platform layer: the system calls under the main thread's
// waits and timers. The rules (when a wait ends, when a timer runs, what a
// tick does with a failure) are written once in MainThreadCommon.cpp and
// MainThreadTimer.cpp; each system supplies these two classes (Qt's event
// loop and QTimer on Linux; the host's message queue and SetTimer on the
// hidden window on Windows).
//
// Thread: the main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kestrava::main_thread_detail {

// Processes the main thread's events for a wait (PumpMainThreadUntil).
// Lives on the stack of that wait.
class EventPump {
 public:
  EventPump();
  ~EventPump();
  EventPump(const EventPump&) = delete;
  EventPump& operator=(const EventPump&) = delete;

  enum class Result {
    Waited,   // events handled or a short sleep over: ask `done` again
    Done,     // `done()` was asked after an event and said true: the wait is
              // over (it is not asked again, it may consume what it saw)
    Stopped,  // events can no longer be processed here (the event loop is
              // gone, or the host was asked to quit)
  };

  // Handles the events that have arrived, or sleeps until one arrives, but
  // never longer than a few milliseconds, so that the caller asks `done`
  // again even when what it watches changes without an event. May ask
  // `done` between events and end the step when it is true.
  Result Step(const std::function<bool()>& done);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The system's periodic timer under one MainThreadTimer, which owns it.
class SystemTimer {
 public:
  // `tick` is called on the main thread once per period while started.
  explicit SystemTimer(std::function<void()> tick);
  ~SystemTimer();
  SystemTimer(const SystemTimer&) = delete;
  SystemTimer& operator=(const SystemTimer&) = delete;

  // Starts a fresh period of `ms` milliseconds (1 to 0x7FFFFFFF).
  void Start(std::uint32_t ms);
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrava::main_thread_detail
