// The main thread on Windows: the host's thread that attached the plug-in.
// A hidden message-only window, created on that thread, receives one posted
// message per hand-off and the WM_TIMER messages of the main-thread timers;
// the host's own message loop dispatches them.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Diagnostics.h"
#include "platform/MainThread.h"
#include "platform/MainThreadDispatch.h"
#include "platform/win/MainThreadWindow.h"

namespace kestrava {

using main_thread_detail::Job;

namespace {

constexpr UINT kJobMessage = WM_APP + 0x4B53;  // one queued hand-off is ready
constexpr wchar_t kWindowClass[] = L"KestravaMainThreadWindow";

struct QueuedJob {
  std::shared_ptr<Job> job;
  std::function<bool()> skip;
};

// One main-thread timer as the window knows it. Touched on the main thread
// only.
struct TimerSlot {
  std::function<void()> tick;
};

std::mutex gMutex;                   // guards the window handle and the queue
std::atomic<HWND> gWindow{nullptr};  // written under gMutex
std::atomic<DWORD> gThreadId{0};     // the attached thread
int gAttachCount = 0;                // main thread only
std::deque<QueuedJob> gQueue;
std::map<UINT_PTR, TimerSlot*> gTimers;  // main thread only
UINT_PTR gNextTimerId = 1;               // main thread only

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

void RunNextJob() {
  QueuedJob next;
  {
    std::lock_guard lock(gMutex);
    if (gQueue.empty()) return;
    next = std::move(gQueue.front());
    gQueue.pop_front();
  }
  next.job->Execute(next.skip);
}

void RunTimer(UINT_PTR id) {
  const auto found = gTimers.find(id);
  if (found == gTimers.end()) return;
  // A copy: the handler may replace itself or destroy its timer.
  std::function<void()> fn = found->second->tick;
  if (!fn) return;
  try {
    fn();
  } catch (...) {
    // Failures stay out of the host's message loop.
    LogCaughtFailure("a main-thread timer's handler");
  }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kJobMessage) {
    RunNextJob();
    return 0;
  }
  if (message == WM_TIMER) {
    RunTimer(static_cast<UINT_PTR>(wParam));
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateHandOffWindow() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &WindowProc;
  wc.hInstance = ThisModule();
  wc.lpszClassName = kWindowClass;
  if (::RegisterClassExW(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return nullptr;
  return ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                           nullptr);
}

}  // namespace

bool MainThreadAvailable() { return gWindow.load() != nullptr; }

HWND MainThreadWindow() { return gWindow.load(); }

bool IsMainThread() {
  return gWindow.load() != nullptr && gThreadId.load() == ::GetCurrentThreadId();
}

bool AttachMainThread() {
  if (gAttachCount > 0) {
    if (gThreadId.load() != ::GetCurrentThreadId()) return false;
    ++gAttachCount;
    return true;
  }
  HWND window = CreateHandOffWindow();
  if (window == nullptr) return false;
  std::lock_guard lock(gMutex);
  gThreadId.store(::GetCurrentThreadId());
  gWindow.store(window);
  gAttachCount = 1;
  return true;
}

void DetachMainThread() {
  if (gAttachCount == 0 || gThreadId.load() != ::GetCurrentThreadId()) return;
  if (--gAttachCount > 0) return;
  HWND window = nullptr;
  std::deque<QueuedJob> orphans;
  {
    std::lock_guard lock(gMutex);
    window = gWindow.exchange(nullptr);
    orphans.swap(gQueue);
  }
  for (const auto& [id, slot] : gTimers) ::KillTimer(window, id);
  // Destroying the window drops the messages still posted to it.
  if (window != nullptr) ::DestroyWindow(window);
  ::UnregisterClassW(kWindowClass, ThisModule());
  for (QueuedJob& q : orphans) q.job->Cancel();
}

bool PumpMainThreadUntil(const std::function<bool()>& done, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  if (!IsMainThread()) {
    while (!done()) {
      if (Clock::now() >= deadline) return done();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  while (!done()) {
    if (Clock::now() >= deadline) return done();
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Not ours to take: leave it for the host's loop.
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        return done();
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
      if (done()) return true;
    }
    // Sleeps until a message arrives, waking now and then so that `done` is
    // asked again when what it watches changes without a message.
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 2, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  return true;
}

// --- MainThreadTimer ------------------------------------------------------------

struct MainThreadTimer::Impl {
  UINT_PTR id = 0;
  TimerSlot slot;
  bool enabled = true;
  std::uint32_t interval = 1000;
  HWND runningOn = nullptr;

  // Like a window timer: it runs while enabled, with a nonzero interval and
  // a handler to call. Every change stops it and starts a fresh period.
  void Update() {
    if (runningOn != nullptr) ::KillTimer(runningOn, id);
    runningOn = nullptr;
    HWND window = gWindow.load();
    if (enabled && interval > 0 && slot.tick && window != nullptr && IsMainThread()) {
      if (::SetTimer(window, id, interval, nullptr) != 0) runningOn = window;
    }
  }
};

MainThreadTimer::MainThreadTimer() : impl_(std::make_unique<Impl>()) {
  impl_->id = gNextTimerId++;
  gTimers[impl_->id] = &impl_->slot;
}

MainThreadTimer::~MainThreadTimer() {
  if (impl_->runningOn != nullptr && gWindow.load() == impl_->runningOn)
    ::KillTimer(impl_->runningOn, impl_->id);
  gTimers.erase(impl_->id);
}

bool MainThreadTimer::Enabled() const { return impl_->enabled; }

void MainThreadTimer::SetEnabled(bool enabled) {
  if (impl_->enabled == enabled) return;
  impl_->enabled = enabled;
  impl_->Update();
}

std::uint32_t MainThreadTimer::Interval() const { return impl_->interval; }

void MainThreadTimer::SetInterval(std::uint32_t ms) {
  if (impl_->interval == ms) return;
  impl_->interval = ms;
  impl_->Update();
}

void MainThreadTimer::SetOnTimer(std::function<void()> handler) {
  impl_->slot.tick = std::move(handler);
  impl_->Update();
}

}  // namespace kestrava

namespace kestrava::main_thread_detail {

bool DispatcherAlive() { return gWindow.load() != nullptr; }

bool RunQueuedJob() {
  {
    std::lock_guard lock(gMutex);
    if (gQueue.empty()) return false;
  }
  RunNextJob();
  return true;
}

bool Post(std::shared_ptr<Job> job, std::function<bool()> skip) {
  std::lock_guard lock(gMutex);
  HWND window = gWindow.load();
  if (window == nullptr) return false;
  gQueue.push_back({std::move(job), std::move(skip)});
  if (!::PostMessageW(window, kJobMessage, 0, 0)) {
    gQueue.pop_back();
    return false;
  }
  return true;
}

}  // namespace kestrava::main_thread_detail
