// kestrava-testhost.exe: a stand-in for the Windows download manager, for
// tests under Wine. It knows the plug-in only as the host does: the DLL's
// RegisterPlugIn export and the interface's vtable slots, written out here
// with their function-pointer types (no header of the plug-in). It answers
// IDMInterface from a small in-memory download list, runs a Win32 message
// loop with the host's three timers, and unloads in the host's order
// (plugin_stop, PrepareUnload, the last Release, FreeLibrary).
//
//   kestrava-testhost.exe <dll> <control folder> [rounds] [timer divisor] [order]
//
// It calls as the real host's compiler does. Every method that answers a
// text (the identity questions, DescriptionFor, HandleHostEvent) gets the
// object and a hidden pointer to the host's result variable in one of two
// orders, `order`: "result-first" (the default: result pointer, object,
// then the declared parameters) or "object-first"; the return register of
// such a call is not looked at. Its own PerformAction takes the words in
// the same order, checks that the plug-in put them so and asked with a null
// variable, and leaves a negative value in the return register, which a
// plug-in must not read as a failure. It answers "GetLanguage" with the
// environment variable KESTRAVA_TESTHOST_LANGUAGE ("russian" when unset) and
// passes "<language>NAME</language>" to OpenSettings.
//
// Each round loads the DLL, checks every identity answer through a result
// variable that already holds a text, attaches, starts the plug-in and runs
// the message loop until the file "stop-<round>" appears in the control
// folder; then it unloads and reports the threads of the process before the
// load and after the unload. The timer divisor shortens the 5, 10 and 60
// second periods for tests. Progress goes to stdout, one line per event;
// "FAIL" lines report a wrong answer. Exit code 0 when nothing failed.
// While the loop runs, each file "open-settings" that appears in the control
// folder is removed and answered with one more OpenSettings call (the
// settings-window tests drive the windows from their own process), and a
// file "release-only" makes the unload skip PrepareUnload.
#include <windows.h>
#include <oleauto.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// --- The interface as slots ---------------------------------------------------
// IUnknown: 0 QueryInterface, 1 AddRef, 2 Release. IHostedPlugIn: 3
// IdentifierText, 4 ShortName, 5 VersionText, 6 DescriptionFor, 7
// MakerContact, 8 MakerHomePage, 9 LegalNotice, 10 RequiredHostVersion, 11
// AttachHost, 12 OpenSettings, 13 PrepareUnload, 14 HandleHostEvent. All
// are stdcall; the text methods take two leading words (object and result
// pointer, in the host's order), the others the object first.
using QueryInterfaceFn = HRESULT(__stdcall*)(void* self, const GUID* iid, void** object);
using AddRefFn = ULONG(__stdcall*)(void* self);
using ReleaseFn = ULONG(__stdcall*)(void* self);
using TextFn = void(__stdcall*)(void* first, void* second);
using DescriptionForFn = void(__stdcall*)(void* first, void* second, BSTR languageName);
using AttachHostFn = HRESULT(__stdcall*)(void* self, void* host);
using OpenSettingsFn = HRESULT(__stdcall*)(void* self, BSTR parameter);
using PrepareUnloadFn = HRESULT(__stdcall*)(void* self);
using HandleHostEventFn = void(__stdcall*)(void* first, void* second, BSTR eventType,
                                           BSTR eventData);
using RegisterPlugInFn = void(__stdcall*)(void** plugIn);

enum Slot {
  kQueryInterface = 0,
  kAddRef = 1,
  kRelease = 2,
  kIdentifierText = 3,
  kShortName = 4,
  kVersionText = 5,
  kDescriptionFor = 6,
  kMakerContact = 7,
  kMakerHomePage = 8,
  kLegalNotice = 9,
  kRequiredHostVersion = 10,
  kAttachHost = 11,
  kOpenSettings = 12,
  kPrepareUnload = 13,
  kHandleHostEvent = 14,
};

template <typename Fn>
Fn SlotOf(void* object, int slot) {
  void** vtable = *static_cast<void***>(object);
  return reinterpret_cast<Fn>(vtable[slot]);
}

constexpr GUID kIID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIID_IDMInterface = {
    0xB412B405, 0x0578, 0x4B99, {0xBB, 0x06, 0x36, 0x8C, 0xDA, 0x0B, 0x2F, 0x8C}};
constexpr GUID kIID_IHostedPlugIn = {
    0x959CD0D3, 0x83FD, 0x40F7, {0xA7, 0x5A, 0xE5, 0xC6, 0x50, 0x0B, 0x58, 0xDF}};

int gFailures = 0;

// The host's order of the two leading words of a text call.
bool gResultFirst = true;

// The two leading words of a text call to (or from) `object`.
struct Words {
  void* first;
  void* second;
};
Words TextWords(void* object, BSTR* result) {
  return gResultFirst ? Words{result, object} : Words{object, result};
}

void Line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}

void Fail(const std::string& what) {
  ++gFailures;
  Line("FAIL %s", what.c_str());
}

std::string Narrow(const wchar_t* text, UINT len) {
  std::string out;
  if (text == nullptr) return out;
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n));
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(len), out.data(), n, nullptr, nullptr);
  return out;
}

std::string FromBstr(BSTR b) { return Narrow(b, b ? ::SysStringLen(b) : 0); }

std::wstring Wide1251(const std::string& bytes) {
  std::wstring out;
  if (bytes.empty()) return out;
  const int n =
      ::MultiByteToWideChar(1251, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  out.resize(static_cast<std::size_t>(n));
  ::MultiByteToWideChar(1251, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

std::string Ansi(BSTR b) {
  if (b == nullptr) return {};
  const UINT len = ::SysStringLen(b);
  const int n =
      ::WideCharToMultiByte(CP_ACP, 0, b, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, b, static_cast<int>(len), out.data(), n, nullptr, nullptr);
  return out;
}

// --- The host's side: IDMInterface over a small download list -----------------

struct Download {
  std::string id;
  int state;
  std::string url, size, downloaded, time, timeLeft;
};

// Downloads added through PerformAction, announced to the plug-in by the
// loop afterwards ("dm_download_added"), as the host does.
std::vector<std::string> gAdded;

struct HostObject {
  void** vtable;
  ULONG refs;
  std::vector<Download>* downloads;
};

HRESULT __stdcall HostQueryInterface(void* self, const GUID* iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (::IsEqualGUID(*iid, kIID_IUnknown) || ::IsEqualGUID(*iid, kIID_IDMInterface)) {
    *object = self;
    ++static_cast<HostObject*>(self)->refs;
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}
ULONG __stdcall HostAddRef(void* self) { return ++static_cast<HostObject*>(self)->refs; }
ULONG __stdcall HostRelease(void* self) { return --static_cast<HostObject*>(self)->refs; }

std::wstring HostLanguage() {
  const wchar_t* language = _wgetenv(L"KESTRAVA_TESTHOST_LANGUAGE");
  return language != nullptr && *language != L'\0' ? language : L"russian";
}

// PerformAction(action, parameter) -> reply, called with the host's order
// of the object and the result pointer. The reply variable belongs to the
// plug-in, which frees it. The return register is left negative on purpose:
// the real host's compiler puts nothing there, so it holds whatever the last
// instruction left, and a plug-in that reads it as an HRESULT sees a
// failure.
HRESULT __stdcall HostPerformAction(void* first, void* second, BSTR action, BSTR parameter);
HostObject* gHost = nullptr;
HRESULT __stdcall HostPerformAction(void* first, void* second, BSTR action, BSTR parameter) {
  void* const object = gResultFirst ? second : first;
  BSTR* const reply = static_cast<BSTR*>(gResultFirst ? first : second);
  if (object != gHost || static_cast<void*>(reply) == gHost) {
    Fail(object == gHost ? "PerformAction was called with the object in both words"
                         : "PerformAction was called with its words in the other order");
    return E_FAIL;
  }
  if (reply == nullptr) {
    Fail("PerformAction was called without a result variable");
    return E_FAIL;
  }
  if (*reply != nullptr) {
    Fail("PerformAction was called with a result variable that holds a text");
    ::SysFreeString(*reply);
    *reply = nullptr;
  }
  auto& list = *gHost->downloads;
  const std::string a = Ansi(action);
  const std::string p = Ansi(parameter);
  Line("action %s %s", a.c_str(), p.c_str());
  std::string answer;
  if (a == "GetLanguage") {
    const std::wstring language = HostLanguage();
    *reply = ::SysAllocStringLen(language.data(), static_cast<UINT>(language.size()));
    return E_FAIL;
  }
  if (a == "GetDownloadIDsList") {
    for (const Download& d : list) {
      if (p.empty() || std::to_string(d.state) == p) answer += d.id + " ";
    }
  } else if (a == "GetDownloadInfoByID") {
    for (const Download& d : list) {
      if (d.id == p) {
        answer = "<state>" + std::to_string(d.state) + "</state><url>" + d.url + "</url><size>" +
                 d.size + "</size><downloadedsize>" + d.downloaded + "</downloadedsize><time>" +
                 d.time + "</time><timeleft>" + d.timeLeft + "</timeleft>";
      }
    }
  } else if (a == "AddingURL") {
    const std::size_t from = p.find("<url>");
    const std::size_t to = p.find("</url>");
    if (from != std::string::npos && to != std::string::npos && to > from) {
      list.push_back({std::to_string(100 + list.size()), 3, p.substr(from + 5, to - from - 5), "0",
                      "0", "0", "0"});
      gAdded.push_back(list.back().id);
    }
  }
  const std::wstring w = Wide1251(answer);
  *reply = answer.empty() ? nullptr : ::SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
  return E_FAIL;
}

void* gHostVtable[] = {reinterpret_cast<void*>(&HostQueryInterface),
                       reinterpret_cast<void*>(&HostAddRef), reinterpret_cast<void*>(&HostRelease),
                       reinterpret_cast<void*>(&HostPerformAction)};

// --- Calls into the plug-in ---------------------------------------------------------

// One text answer through a result variable that already holds a text (the
// plug-in releases it before storing its answer).
std::string AskText(void* plugIn, int slot, const char* name) {
  BSTR result = ::SysAllocString(L"stale text from an earlier call");
  const Words w = TextWords(plugIn, &result);
  SlotOf<TextFn>(plugIn, slot)(w.first, w.second);
  const std::string text = FromBstr(result);
  if (text == "stale text from an earlier call") Fail(std::string(name) + " left the old text");
  ::SysFreeString(result);
  return text;
}

std::string SendEvent(void* plugIn, const wchar_t* type, const std::wstring& data = {}) {
  BSTR t = ::SysAllocString(type);
  BSTR d =
      data.empty() ? nullptr : ::SysAllocStringLen(data.data(), static_cast<UINT>(data.size()));
  BSTR result = ::SysAllocString(L"stale");
  const Words w = TextWords(plugIn, &result);
  SlotOf<HandleHostEventFn>(plugIn, kHandleHostEvent)(w.first, w.second, t, d);
  ::SysFreeString(d);
  const std::string text = FromBstr(result);
  if (!text.empty()) Fail("HandleHostEvent answered \"" + text + "\", not the empty text");
  ::SysFreeString(result);
  ::SysFreeString(t);
  return text;
}

// OpenSettings with the host's language.
HRESULT OpenSettings(void* plugIn) {
  const std::wstring parameter = L"<language>" + HostLanguage() + L"</language>";
  BSTR p = ::SysAllocStringLen(parameter.data(), static_cast<UINT>(parameter.size()));
  const HRESULT hr = SlotOf<OpenSettingsFn>(plugIn, kOpenSettings)(plugIn, p);
  ::SysFreeString(p);
  return hr;
}

std::size_t ThreadCount() {
  const DWORD pid = ::GetCurrentProcessId();
  HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  std::size_t n = 0;
  THREADENTRY32 te{};
  te.dwSize = sizeof te;
  for (BOOL ok = ::Thread32First(snap, &te); ok; ok = ::Thread32Next(snap, &te)) {
    if (te.th32OwnerProcessID == pid) ++n;
  }
  ::CloseHandle(snap);
  return n;
}

BOOL CALLBACK CountPlugInWindow(HWND window, LPARAM count) {
  wchar_t name[64] = {};
  if (::GetClassNameW(window, name, 64) > 0 && std::wcsncmp(name, L"Kestrava", 8) == 0) {
    ++*reinterpret_cast<int*>(count);
  }
  return TRUE;
}

// Top-level windows of the plug-in (its window classes all begin with
// "Kestrava") still on this thread.
int PlugInWindowsLeft() {
  int left = 0;
  ::EnumThreadWindows(::GetCurrentThreadId(), &CountPlugInWindow, reinterpret_cast<LPARAM>(&left));
  return left;
}

bool FileExists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void* gPlugIn = nullptr;
UINT_PTR gTimer5 = 0;
UINT_PTR gTimer10 = 0;

void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  if (gPlugIn == nullptr) return;
  const wchar_t* name = id == gTimer5    ? L"dm_timer_5"
                        : id == gTimer10 ? L"dm_timer_10"
                                         : L"dm_timer_60";
  SendEvent(gPlugIn, name);
}

bool RunRound(const std::wstring& dll, const std::wstring& control, int round, UINT divisor,
              std::vector<Download>& downloads) {
  const std::size_t threadsBefore = ThreadCount();
  Line("round %d loading", round);
  const ULONGLONG t0 = ::GetTickCount64();
  HMODULE module = ::LoadLibraryW(dll.c_str());
  if (module == nullptr) {
    Fail("LoadLibraryW failed: " + std::to_string(::GetLastError()));
    return false;
  }
  auto registerPlugIn = reinterpret_cast<RegisterPlugInFn>(
      reinterpret_cast<void*>(::GetProcAddress(module, "RegisterPlugIn")));
  if (registerPlugIn == nullptr) {
    Fail("no RegisterPlugIn export");
    ::FreeLibrary(module);
    return false;
  }
  void* plugIn = nullptr;
  registerPlugIn(&plugIn);
  if (plugIn == nullptr) {
    Fail("RegisterPlugIn gave no object");
    ::FreeLibrary(module);
    return false;
  }

  // QueryInterface, AddRef and Release.
  void* same = nullptr;
  if (SlotOf<QueryInterfaceFn>(plugIn, kQueryInterface)(plugIn, &kIID_IHostedPlugIn, &same) !=
          S_OK ||
      same != plugIn)
    Fail("QueryInterface(IHostedPlugIn)");
  else SlotOf<ReleaseFn>(plugIn, kRelease)(plugIn);
  void* none = reinterpret_cast<void*>(1);
  if (SlotOf<QueryInterfaceFn>(plugIn, kQueryInterface)(plugIn, &kIID_IDMInterface, &none) !=
          E_NOINTERFACE ||
      none != nullptr)
    Fail("QueryInterface(IDMInterface) is no interface of the plug-in");
  if (SlotOf<AddRefFn>(plugIn, kAddRef)(plugIn) != 2 ||
      SlotOf<ReleaseFn>(plugIn, kRelease)(plugIn) != 1)
    Fail("AddRef/Release counts");

  // The identity answers.
  const struct {
    int slot;
    const char* name;
  } texts[] = {{kIdentifierText, "IdentifierText"},
               {kShortName, "ShortName"},
               {kVersionText, "VersionText"},
               {kMakerContact, "MakerContact"},
               {kMakerHomePage, "MakerHomePage"},
               {kLegalNotice, "LegalNotice"},
               {kRequiredHostVersion, "RequiredHostVersion"}};
  for (const auto& t : texts) Line("answer %s=%s", t.name, AskText(plugIn, t.slot, t.name).c_str());
  for (const wchar_t* language : {L"english", L"russian"}) {
    BSTR lang = ::SysAllocString(language);
    BSTR result = ::SysAllocString(L"stale");
    const Words w = TextWords(plugIn, &result);
    SlotOf<DescriptionForFn>(plugIn, kDescriptionFor)(w.first, w.second, lang);
    Line("answer DescriptionFor(%s)=%s",
         Narrow(language, static_cast<UINT>(std::wcslen(language))).c_str(),
         FromBstr(result).c_str());
    ::SysFreeString(result);
    ::SysFreeString(lang);
  }

  HostObject host{gHostVtable, 1, &downloads};
  gHost = &host;
  if (SlotOf<AttachHostFn>(plugIn, kAttachHost)(plugIn, &host) != S_OK) Fail("AttachHost");
  if (OpenSettings(plugIn) != S_OK) Fail("OpenSettings");
  SendEvent(plugIn, L"plugin_start");
  Line("round %d started %llu ms after LoadLibrary", round,
       static_cast<unsigned long long>(::GetTickCount64() - t0));

  gPlugIn = plugIn;
  // The host's three timers (thread timers of this loop).
  gTimer5 = ::SetTimer(nullptr, 0, 5000 / divisor, &OnTimer);
  gTimer10 = ::SetTimer(nullptr, 0, 10000 / divisor, &OnTimer);
  const UINT_PTR timer60 = ::SetTimer(nullptr, 0, 60000 / divisor, &OnTimer);
  const std::wstring stop = control + L"\\stop-" + std::to_wstring(round);
  const std::wstring openSettings = control + L"\\open-settings";
  // Sleeps until a message comes or the control folder changes (the stop or
  // open-settings file), as a real host's idle message loop sleeps; a slow
  // check once a second in case a change notice is missed.
  const HANDLE folderChanged =
      ::FindFirstChangeNotificationW(control.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  const bool watching = folderChanged != INVALID_HANDLE_VALUE;
  while (!FileExists(stop)) {
    if (watching) {
      if (::MsgWaitForMultipleObjects(1, &folderChanged, FALSE, 1000, QS_ALLINPUT) == WAIT_OBJECT_0)
        ::FindNextChangeNotification(folderChanged);
    } else {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    if (FileExists(openSettings) && ::DeleteFileW(openSettings.c_str())) {
      if (OpenSettings(plugIn) != S_OK) Fail("OpenSettings again");
      Line("round %d opened the settings again", round);
    }
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    std::vector<std::string> added;
    added.swap(gAdded);
    for (const std::string& id : added) SendEvent(plugIn, L"dm_download_added", Wide1251(id));
  }
  if (watching) ::FindCloseChangeNotification(folderChanged);
  gPlugIn = nullptr;
  Line("round %d running threads=%zu", round, ThreadCount());
  for (UINT_PTR id : {gTimer5, gTimer10, timer60}) ::KillTimer(nullptr, id);

  // The host's order.
  SendEvent(plugIn, L"plugin_stop");
  // A file "release-only" in the control folder: the host releases the
  // plug-in without PrepareUnload, which the object's end must cover.
  if (FileExists(control + L"\\release-only")) {
    Line("round %d releases without PrepareUnload", round);
  } else if (SlotOf<PrepareUnloadFn>(plugIn, kPrepareUnload)(plugIn) != S_OK) {
    Fail("PrepareUnload");
  }
  const ULONG left = SlotOf<ReleaseFn>(plugIn, kRelease)(plugIn);
  if (left != 0) Fail("the last Release left " + std::to_string(left));
  const std::size_t threadsAfter = ThreadCount();
  if (const int windows = PlugInWindowsLeft(); windows > 0) {
    Fail(std::to_string(windows) + " window(s) of the plug-in outlived its unload");
  }
  if (host.refs != 1)
    Fail("the plug-in kept " + std::to_string(host.refs - 1) + " references to the host");
  gHost = nullptr;
  ::FreeLibrary(module);
  // Messages posted to a window of the DLL would now reach unmapped code.
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  Line("round %d unloaded threads-before=%zu threads-after=%zu", round, threadsBefore,
       threadsAfter);
  if (threadsAfter > threadsBefore) Fail("a thread of the plug-in outlived its unload");
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv);
int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || (argc > 5 && std::wcscmp(argv[5], L"result-first") != 0 &&
                   std::wcscmp(argv[5], L"object-first") != 0)) {
    std::fprintf(stderr,
                 "usage: kestrava-testhost.exe <dll> <control folder> [rounds] [timer divisor] "
                 "[result-first|object-first]\n");
    return 2;
  }
  gResultFirst = argc <= 5 || std::wcscmp(argv[5], L"result-first") == 0;
  Line("text calls %s", gResultFirst ? "result-first" : "object-first");
  const std::wstring dll = argv[1];
  const std::wstring control = argv[2];
  const int rounds = argc > 3 ? std::max(1, _wtoi(argv[3])) : 1;
  const UINT divisor = argc > 4 ? static_cast<UINT>(std::max(1, _wtoi(argv[4]))) : 1;
  std::vector<Download> downloads = {
      {"1", 0, "http://files.lan/linux.iso", "734003200", "367001600", "120", "118"},
      {"2", 3, "http://files.lan/paused.zip", "1048576", "0", "0", "0"},
      {"3", 5, "ftp://ftp.lan/done.tar", "2048", "2048", "3", "0"},
  };
  for (int round = 1; round <= rounds; ++round) {
    if (!RunRound(dll, control, round, divisor, downloads)) break;
  }
  Line("done failures=%d", gFailures);
  return gFailures == 0 ? 0 : 1;
}
