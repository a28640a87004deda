// kestrava-windowshots.exe: sets the scene for the pictures of the native
// settings windows (scripts/render-windows-screenshots.sh). It writes a
// sample INI file beside the DLL, starts kestrava-testhost.exe on it (which
// opens the settings window), opens the connection window with the settings
// window's button, places both windows, and writes their frames to
// "<folder>\rects.txt" as lines "<name> <left> <top> <width> <height>". It
// then waits for the file "shot-done" in the folder and unloads the host.
//
//   kestrava-windowshots.exe <testhost.exe> <folder with Kestrava.dll>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "settings/SettingsStore.h"
#include "ui/form/SampleSettings.h"
#include "ui/form/WindowDescription.h"
#include "ui/win/ControlIds.h"

namespace {

using namespace kestrava;

std::string Narrow(const std::wstring& wide) {
  std::string out;
  for (wchar_t c : wide) out += static_cast<char>(c);  // the paths here are ASCII
  return out;
}

HWND WaitForWindow(const wchar_t* className) {
  for (int i = 0; i < 3000; ++i) {
    HWND window = ::FindWindowW(className, nullptr);
    if (window != nullptr && ::IsWindowVisible(window)) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

bool FileExists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int wmain(int argc, wchar_t** argv);
int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kestrava-windowshots.exe <testhost.exe> <folder>\n");
    return 2;
  }
  const std::wstring host = argv[1];
  const std::wstring folder = argv[2];
  WriteSampleSettings(SettingsStore::InFolder(Narrow(folder)));

  std::wstring command =
      L"\"" + host + L"\" \"" + folder + L"\\Kestrava.dll\" \"" + folder + L"\" 1";
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(host.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &start, &process)) {
    std::fprintf(stderr, "cannot start the test host\n");
    return 1;
  }
  int status = 1;
  HWND settings = WaitForWindow(win::kSettingsWindowClass);
  if (settings != nullptr) {
    ::SetWindowPos(settings, nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    const int button = win::ControlIdOf(SettingsWindowDescription(), "btSetupProxy");
    ::SendMessageW(::GetDlgItem(settings, button), BM_CLICK, 0, 0);
    HWND connection = WaitForWindow(win::kConnectionWindowClass);
    if (connection != nullptr) {
      ::SetWindowPos(connection, HWND_TOP, 460, 20, 0, 0, SWP_NOSIZE);
      // The caret and focus stay out of the pictures.
      ::SetFocus(nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      std::ofstream rects(Narrow(folder) + "\\rects.txt");
      for (auto [name, window] :
           {std::pair{"settings-window", settings}, std::pair{"connection-window", connection}}) {
        RECT r{};
        ::GetWindowRect(window, &r);
        rects << name << ' ' << r.left << ' ' << r.top << ' ' << r.right - r.left << ' '
              << r.bottom - r.top << '\n';
      }
      rects.close();
      const std::wstring done = folder + L"\\shot-done";
      for (int i = 0; i < 6000 && !FileExists(done); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      status = 0;
    }
  }
  std::ofstream(Narrow(folder) + "\\stop-1").put('\n');
  ::WaitForSingleObject(process.hProcess, 60000);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  return status;
}
