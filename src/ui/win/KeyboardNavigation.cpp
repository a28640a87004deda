#include "ui/win/KeyboardNavigation.h"

#include <algorithm>
#include <vector>

namespace kestrava::win {

namespace {

std::vector<HWND> gWindows;  // main thread only
HHOOK gHook = nullptr;

LRESULT CALLBACK KeyboardMessageHook(int code, WPARAM removed, LPARAM lParam) {
  auto* msg = reinterpret_cast<MSG*>(lParam);
  if (code == HC_ACTION && removed == PM_REMOVE && msg->hwnd != nullptr &&
      msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
    HWND root = ::GetAncestor(msg->hwnd, GA_ROOT);
    if (std::find(gWindows.begin(), gWindows.end(), root) != gWindows.end() &&
        ::IsDialogMessageW(root, msg)) {
      // Handled (and dispatched) here: the loop that fetched it gets nothing.
      msg->message = WM_NULL;
    }
  }
  return ::CallNextHookEx(gHook, code, removed, lParam);
}

}  // namespace

void AddNavigableWindow(HWND window) {
  if (std::find(gWindows.begin(), gWindows.end(), window) != gWindows.end()) return;
  if (gHook == nullptr) {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&KeyboardMessageHook), &module);
    gHook =
        ::SetWindowsHookExW(WH_GETMESSAGE, &KeyboardMessageHook, module, ::GetCurrentThreadId());
  }
  gWindows.push_back(window);
}

void RemoveNavigableWindow(HWND window) {
  std::erase(gWindows, window);
  if (gWindows.empty() && gHook != nullptr) {
    ::UnhookWindowsHookEx(gHook);
    gHook = nullptr;
  }
}

}  // namespace kestrava::win
