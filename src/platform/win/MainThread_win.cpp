// The main thread on Windows: the host's thread that attached the plug-in.
// A hidden message-only window, created on that thread, receives one posted
// message per hand-off and the WM_TIMER messages of the main-thread timers;
// the host's own message loop dispatches them.
#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>

#include "platform/MainThread.h"
#include "platform/MainThreadDispatch.h"
#include "platform/MainThreadSystem.h"
#include "platform/win/MainThreadWindow.h"

namespace kestrava::main_thread_detail {

// One main-thread timer as the window knows it.
struct SystemTimer::State {
  UINT_PTR id = 0;
  std::function<void()> tick;
  HWND runningOn = nullptr;
};

}  // namespace kestrava::main_thread_detail

namespace kestrava {

using main_thread_detail::Job;
using main_thread_detail::QueueMutex;
using main_thread_detail::SystemTimer;

namespace {

constexpr UINT kJobMessage = WM_APP + 0x4B53;  // one queued hand-off is ready
constexpr wchar_t kWindowClass[] = L"KestravaMainThreadWindow";

std::atomic<HWND> gWindow{nullptr};  // written under QueueMutex()
std::atomic<DWORD> gThreadId{0};     // the attached thread
int gAttachCount = 0;                // main thread only
// Every timer's tick by its id; main thread only.
std::map<UINT_PTR, const std::function<void()>*> gTimers;
UINT_PTR gNextTimerId = 1;  // main thread only

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

void RunTimer(UINT_PTR id) {
  const auto found = gTimers.find(id);
  if (found == gTimers.end()) return;
  // A copy: the tick may destroy its own timer.
  const std::function<void()> tick = *found->second;
  tick();
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kJobMessage) {
    main_thread_detail::RunQueuedJob();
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
  std::lock_guard lock(QueueMutex());
  gThreadId.store(::GetCurrentThreadId());
  gWindow.store(window);
  gAttachCount = 1;
  return true;
}

void DetachMainThread() {
  if (gAttachCount == 0 || gThreadId.load() != ::GetCurrentThreadId()) return;
  if (--gAttachCount > 0) return;
  HWND window = nullptr;
  std::deque<std::shared_ptr<Job>> orphans;
  {
    std::lock_guard lock(QueueMutex());
    window = gWindow.exchange(nullptr);
    orphans = main_thread_detail::TakeQueuedJobs();
  }
  for (const auto& [id, tick] : gTimers) ::KillTimer(window, id);
  // Destroying the window drops the messages still posted to it.
  if (window != nullptr) ::DestroyWindow(window);
  ::UnregisterClassW(kWindowClass, ThisModule());
  for (const auto& job : orphans) job->Cancel();
}

}  // namespace kestrava

namespace kestrava::main_thread_detail {

bool DispatcherAlive() { return gWindow.load() != nullptr; }

// The window is made by AttachMainThread, never on demand.
bool PrepareDispatcher() { return true; }

bool PostWakeUp() {
  HWND window = gWindow.load();
  return window != nullptr && ::PostMessageW(window, kJobMessage, 0, 0);
}

// --- Waiting on the main thread ----------------------------------------------

struct EventPump::State {};

EventPump::EventPump() = default;
EventPump::~EventPump() = default;

EventPump::Result EventPump::Step(const std::function<bool()>& done) {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Not ours to take: leave it for the host's loop.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return Result::Stopped;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
    if (done()) return Result::Done;
  }
  // Sleeps until a message arrives, waking now and then so that the caller
  // asks `done` again when what it watches changes without a message.
  ::MsgWaitForMultipleObjectsEx(0, nullptr, 2, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  return Result::Waited;
}

// --- Main-thread timers --------------------------------------------------------

SystemTimer::SystemTimer(std::function<void()> tick) : state_(std::make_unique<State>()) {
  state_->id = gNextTimerId++;
  state_->tick = std::move(tick);
  gTimers[state_->id] = &state_->tick;
}

SystemTimer::~SystemTimer() {
  if (state_->runningOn != nullptr && gWindow.load() == state_->runningOn)
    ::KillTimer(state_->runningOn, state_->id);
  gTimers.erase(state_->id);
}

void SystemTimer::Start(std::uint32_t ms) {
  Stop();
  HWND window = gWindow.load();
  if (window != nullptr && IsMainThread()) {
    if (::SetTimer(window, state_->id, ms, nullptr) != 0) state_->runningOn = window;
  }
}

void SystemTimer::Stop() {
  if (state_->runningOn != nullptr) ::KillTimer(state_->runningOn, state_->id);
  state_->runningOn = nullptr;
}

}  // namespace kestrava::main_thread_detail
