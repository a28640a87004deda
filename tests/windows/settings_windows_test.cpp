// The native settings windows of Kestrava.dll, under Wine with a display:
// kestrava-testhost.exe loads the DLL and calls OpenSettings as the host
// does; this program finds the windows of that process and drives their
// controls with window messages (WM_SETTEXT, WM_CHAR, BM_CLICK, ...), as a
// user would, then reads the INI file the DLL wrote. What the windows do
// with what is typed (the save's order, its stops, the proxy kind's index,
// the single instances) is tested once, in tests/presenter; these show the
// native windows and controls doing it.
//
// Environment (set by tests/windows/CMakeLists.txt): KESTRAVA_TEST_DLL and
// KESTRAVA_TEST_HOST, the Linux paths of Kestrava.dll and the test host.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "settings/SettingsStore.h"
#include "support/peers.h"
#include "windows/native_windows.h"
#include "ui/form/WindowDescription.h"
#include "ui/win/ControlIds.h"

namespace kestrava::testing {
namespace {

using Clock = std::chrono::steady_clock;
using win::ControlIdOf;

constexpr int kWaitMs = 60000;

// A Linux path from the environment as Wine sees it (drive Z: is /).
std::wstring WinePathFromEnv(const char* name) {
  const char* value = std::getenv(name);
  std::wstring path = L"Z:";
  for (const char* p = value ? value : ""; *p != '\0'; ++p)
    path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
  return value ? path : std::wstring();
}

std::wstring WideOf(const std::string& utf8) {
  std::wstring out(utf8.size() + 1, L'\0');
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      out.data(), static_cast<int>(out.size()));
  out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return out;
}

bool WaitFor(const std::function<bool()>& done, int ms = kWaitMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void SetText(HWND window, const std::wstring& text) {
  ::SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

bool Checked(HWND box) { return ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// One test host process with the DLL in a folder of its own.
class SettingsWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dll_ = WinePathFromEnv("KESTRAVA_TEST_DLL");
    host_ = WinePathFromEnv("KESTRAVA_TEST_HOST");
    ASSERT_FALSE(dll_.empty() || host_.empty())
        << "KESTRAVA_TEST_DLL and KESTRAVA_TEST_HOST must be set";
    ASSERT_FALSE(folder_.Path().empty());
    ASSERT_TRUE(::CopyFileW(dll_.c_str(), WideOf(folder_.File("Kestrava.dll")).c_str(), FALSE));
    // A login server that refuses at once: the bot's logins fail fast.
    ini_.Profile().WriteString(ini::kSectionIcq, ini::kServer, "127.0.0.1");
    ini_.Profile().WriteInteger(ini::kSectionIcq, ini::kPort, 1);
  }

  void TearDown() override {
    if (process_.hProcess == nullptr) return;
    std::ofstream(folder_.File("stop-1")).put('\n');
    const bool ended = ::WaitForSingleObject(process_.hProcess, kWaitMs) == WAIT_OBJECT_0;
    if (!ended) ::TerminateProcess(process_.hProcess, 9);
    DWORD code = 9;
    ::GetExitCodeProcess(process_.hProcess, &code);
    ::CloseHandle(process_.hProcess);
    ::CloseHandle(process_.hThread);
    EXPECT_TRUE(ended) << "the test host did not unload\n" << HostOutput();
    // The host fails the run when a window or thread of the plug-in
    // outlives the unload.
    EXPECT_EQ(code, 0u) << HostOutput();
  }

  // Starts the test host (AttachHost, OpenSettings, plugin_start) and waits
  // for the settings window. The test host names `hostLanguage` as its
  // language (KESTRAVA_TESTHOST_LANGUAGE; by default Russian).
  void StartHost(const wchar_t* hostLanguage = nullptr) {
    ::SetEnvironmentVariableW(L"KESTRAVA_TESTHOST_LANGUAGE", hostLanguage);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE log =
        ::CreateFileW(WideOf(folder_.File("host.log")).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                      &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(log, INVALID_HANDLE_VALUE);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = log;
    start.hStdError = log;
    std::wstring command = L"\"" + host_ + L"\" \"" + WideOf(folder_.File("Kestrava.dll")) +
                           L"\" \"" + WideOf(folder_.Path()) + L"\" 1";
    const BOOL started = ::CreateProcessW(host_.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &start, &process_);
    ::CloseHandle(log);
    ASSERT_TRUE(started) << "cannot start the test host: " << ::GetLastError();
    ASSERT_TRUE(WaitFor([&] {
      return WindowsOf(process_.dwProcessId, win::kSettingsWindowClass).size() == 1;
    })) << "no settings window\n"
        << HostOutput();
    settings_ = WindowsOf(process_.dwProcessId, win::kSettingsWindowClass).front();
  }

  std::string HostOutput() const {
    std::ifstream in(folder_.File("host.log"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  HWND S(std::string_view name) const {
    return ::GetDlgItem(settings_, ControlIdOf(SettingsWindowDescription(), name));
  }
  HWND C(std::string_view name) const {
    return ::GetDlgItem(connection_, ControlIdOf(ConnectionWindowDescription(), name));
  }

  // Clicks and returns once the window has handled it (a click that opens a
  // modal box by mistake fails the test instead of hanging it).
  static void Click(HWND button) {
    DWORD_PTR result = 0;
    EXPECT_NE(::SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_NORMAL, 30000, &result), 0)
        << "the click was not handled within 30 s";
  }
  // Clicks without waiting: the click may open a modal box.
  static void ClickAndGo(HWND button) { ::SendNotifyMessageW(button, BM_CLICK, 0, 0); }

  void OpenConnectionWindow() {
    Click(S("btSetupProxy"));
    ASSERT_TRUE(WaitFor(
        [&] { return WindowsOf(process_.dwProcessId, win::kConnectionWindowClass).size() == 1; }));
    connection_ = WindowsOf(process_.dwProcessId, win::kConnectionWindowClass).front();
  }

  // The text of the save error box, closed by its OK button; empty when no
  // box came.
  std::wstring AnswerErrorBox() {
    std::vector<HWND> boxes;
    if (!WaitFor([&] {
          boxes = WindowsOf(process_.dwProcessId, L"#32770", L"Kestrava");
          return !boxes.empty();
        })) {
      return {};
    }
    const std::wstring text = TextOf(::GetDlgItem(boxes.front(), 0xFFFF));
    ::SendNotifyMessageW(boxes.front(), WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(boxes.front()); }));
    return text;
  }

  TempDir folder_;
  SettingsStore ini_ = SettingsStore::InFolder(folder_.Path());
  std::wstring dll_, host_;
  PROCESS_INFORMATION process_{};
  HWND settings_ = nullptr;
  HWND connection_ = nullptr;
};

TEST_F(SettingsWindowsTest, EveryControlOfTheDescriptionIsThereWithItsTextAndTheWindowHasItsSize) {
  StartHost();
  OpenConnectionWindow();
  ExpectEveryControlOf(settings_, SettingsWindowDescription());
  ExpectEveryControlOf(connection_, ConnectionWindowDescription());
  // The settings window is owned by the plug-in's hidden window, the
  // connection window by none. (Their icons cannot be asked from another
  // process under Wine; the pictures show them.)
  wchar_t ownerClass[64] = {};
  ::GetClassNameW(::GetWindow(settings_, GW_OWNER), ownerClass, 64);
  EXPECT_STREQ(ownerClass, L"KestravaMainThreadWindow");
  EXPECT_EQ(::GetWindow(connection_, GW_OWNER), nullptr);
  // Each hint of the description is a tool of the window's tooltip.
  int hints = 0;
  for (const ControlDescription& c : SettingsWindowDescription().controls)
    hints += c.hint.empty() ? 0 : 1;
  HWND tooltip = nullptr;
  while ((tooltip = ::FindWindowExW(nullptr, tooltip, L"tooltips_class32", nullptr)) != nullptr) {
    if (::GetWindow(tooltip, GW_OWNER) == settings_) break;
  }
  ASSERT_NE(tooltip, nullptr);
  EXPECT_EQ(::SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), hints);
}

// The test host names its language as KESTRAVA_TESTHOST_LANGUAGE says, at
// attach and in every OpenSettings: a host in English gets both windows in
// English.
TEST_F(SettingsWindowsTest, AHostInEnglishGetsBothWindowsInEnglish) {
  StartHost(L"english");
  OpenConnectionWindow();
  ExpectEveryControlOf(settings_, SettingsWindowDescription(Language::English));
  ExpectEveryControlOf(connection_, ConnectionWindowDescription(Language::English));
  EXPECT_EQ(::SendMessageW(S(kReplyLanguageList), CB_GETCURSEL, 0, 0),
            static_cast<int>(Language::English));
}

TEST_F(SettingsWindowsTest, ShowsTheIniValuesAndTheOfflinePicture) {
  ini_.Profile().WriteString(ini::kSectionIcq, ini::kUIN, "612345789");
  ini_.WriteSecret(ini::kSectionIcq, ini::kPass, SecretKind::IcqPassword, Cp1251(L"пароль"));
  ini_.Profile().WriteString(ini::kSectionControl, ini::kUINAnsv, "398765432");
  ini_.Profile().WriteBool(ini::kSectionControl, ini::kOwnerChange, true);
  ini_.WriteSecret(ini::kSectionControl, ini::kPassChange, SecretKind::OwnerChangePassword, "swap");
  ini_.Profile().WriteBool(ini::kSectionMessages, ini::kBotOnline, true);
  ini_.Profile().WriteBool(ini::kSectionMessages, ini::kToLogFile, true);
  StartHost();
  EXPECT_EQ(TextOf(S("edUIN")), L"612345789");
  EXPECT_EQ(TextOf(S("edPass")), L"пароль");
  EXPECT_EQ(TextOf(S("edUINAnsv")), L"398765432");
  EXPECT_EQ(TextOf(S("edPassChange")), L"swap");
  EXPECT_TRUE(Checked(S("cbOwnerChange")));
  EXPECT_TRUE(::IsWindowEnabled(S("edPassChange")));
  EXPECT_TRUE(::IsWindowEnabled(S("Label3")));
  EXPECT_TRUE(Checked(S("cbBotOnline")));
  EXPECT_TRUE(Checked(S("cbLogFile")));
  EXPECT_FALSE(Checked(S("cbMessStatDown")));
  EXPECT_FALSE(Checked(S("cbUsePacketMetod")));
  EXPECT_TRUE(::IsWindowVisible(S("imOffLine")));
  EXPECT_FALSE(::IsWindowVisible(S("imOnLine")));
  EXPECT_EQ(TextOf(S("mmMessage")).rfind(L"Receiving message", 0), 0u);

  // Connect logs in with the saved settings: the screen lines reach the
  // message box, and the refused login leaves the offline picture.
  Click(S("Button1"));
  EXPECT_TRUE(WaitFor([&] {
    return TextOf(S("mmMessage")).find(L"Connecting") != std::wstring::npos;
  })) << Cp1251(TextOf(S("mmMessage")));
  EXPECT_TRUE(::IsWindowVisible(S("imOffLine")));
}

TEST_F(SettingsWindowsTest, TypedValuesAreSavedAndTheOwnerChangeRuleFollowsItsBox) {
  StartHost();
  EXPECT_FALSE(::IsWindowEnabled(S("edPassChange")));
  SetText(S("edUIN"), L"123456");
  SetText(S("edPass"), L"секрет");
  SetText(S("edUINAnsv"), L"777");
  Click(S("cbOwnerChange"));
  EXPECT_TRUE(::IsWindowEnabled(S("edPassChange")));
  EXPECT_TRUE(::IsWindowEnabled(S("Label3")));
  SetText(S("edPassChange"), L"новый");
  Click(S("cbMessStatDown"));
  Click(S("cbUsePacketMetod"));
  Click(S("btSave"));

  const ProfileFile& file = ini_.Profile();
  EXPECT_EQ(file.ReadString(ini::kSectionIcq, ini::kUIN, ""), "123456");
  EXPECT_EQ(ini_.ReadSecret(ini::kSectionIcq, ini::kPass, SecretKind::IcqPassword),
            Cp1251(L"секрет"));
  EXPECT_EQ(file.ReadString(ini::kSectionControl, ini::kUINAnsv, ""), "777");
  EXPECT_TRUE(file.ReadBool(ini::kSectionControl, ini::kOwnerChange, false));
  EXPECT_EQ(
      ini_.ReadSecret(ini::kSectionControl, ini::kPassChange, SecretKind::OwnerChangePassword),
      Cp1251(L"новый"));
  EXPECT_TRUE(file.ReadBool(ini::kSectionMessages, ini::kMessStatDown, false));
  EXPECT_TRUE(file.ReadBool(ini::kSectionMessages, ini::kUsePacketMetod, false));
  EXPECT_FALSE(file.ReadBool(ini::kSectionMessages, ini::kBotOnline, true));

  // Unticking disables the password again and keeps its text.
  Click(S("cbOwnerChange"));
  EXPECT_FALSE(::IsWindowEnabled(S("edPassChange")));
  EXPECT_EQ(TextOf(S("edPassChange")), L"новый");
}

TEST_F(SettingsWindowsTest, NumberFieldsDropTypedNonDigitsButNotPastedText) {
  StartHost();
  for (const char* name : {"edUIN", "edUINAnsv"}) {
    SCOPED_TRACE(name);
    HWND edit = S(name);
    SetText(edit, L"");
    for (wchar_t ch : std::wstring(L"1a2-б 3")) ::SendMessageW(edit, WM_CHAR, ch, 0);
    EXPECT_EQ(TextOf(edit), L"123");
    ::SendMessageW(edit, WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(TextOf(edit), L"12");
    SetText(edit, L"x9");  // pasted (set) text is left as it is
    EXPECT_EQ(TextOf(edit), L"x9");
  }
  // Other edits take every character.
  ::SendMessageW(S("edPass"), WM_CHAR, L'a', 0);
  EXPECT_EQ(TextOf(S("edPass")), L"a");
}

TEST_F(SettingsWindowsTest, AFailedSaveShowsTheErrorBoxAndLeavesTheWindowOpen) {
  StartHost();
  OpenConnectionWindow();
  struct Case {
    bool settingsWindow;
    const char* field;
  };
  for (const Case& c : {Case{true, "edUIN"}, Case{false, "edProxyPort"}}) {
    SCOPED_TRACE(c.field);
    if (c.settingsWindow) {
      SetText(S(c.field), L"abc");
      ClickAndGo(S("btSave"));
    } else {
      SetText(C(c.field), L"abc");
      ClickAndGo(C("btSave"));
    }
    EXPECT_EQ(AnswerErrorBox(), L"'abc' is not a valid integer value");
  }
  EXPECT_EQ(ini_.Profile().ReadString(ini::kSectionIcq, ini::kUIN, "-"), "-");
  EXPECT_TRUE(::IsWindow(settings_));
  EXPECT_TRUE(::IsWindow(connection_));
}

TEST_F(SettingsWindowsTest, ConnectionWindowShowsTheIniValuesAndFollowsItsRules) {
  ini_.Profile().WriteString(ini::kSectionIcq, ini::kServer, "127.0.0.1");
  ini_.Profile().WriteBool(ini::kSectionProxy, ini::kUseProxy, false);
  ini_.Profile().WriteInteger(ini::kSectionProxy, ini::kProxyType, 3);
  ini_.Profile().WriteString(ini::kSectionProxy, ini::kProxyPort, "1080");
  ini_.Profile().WriteBool(ini::kSectionProxy, ini::kUseProxyAuth, true);
  ini_.WriteSecret(ini::kSectionProxy, ini::kProxyLogin, SecretKind::ProxyLogin, "user");
  StartHost();
  OpenConnectionWindow();
  EXPECT_EQ(TextOf(C("edICQServ")), L"127.0.0.1");
  EXPECT_EQ(TextOf(C("edICQPort")), L"1");
  EXPECT_EQ(TextOf(C("combTypeProxi")), L"SOCKS5");
  EXPECT_EQ(TextOf(C("edProxyPort")), L"1080");
  EXPECT_EQ(TextOf(C("edProxyLogin")), L"user");
  EXPECT_TRUE(::IsWindowEnabled(C("edProxyLogin")));
  // A stored UseProxy off leaves the group enabled (the box did not change).
  EXPECT_FALSE(Checked(C("cbUseProxy")));
  EXPECT_TRUE(::IsWindowEnabled(C("gbUseProxy")));

  // The proxy box enables and disables the group with all it holds.
  Click(C("cbUseProxy"));
  Click(C("cbUseProxy"));
  for (const char* name :
       {"gbUseProxy", "combTypeProxi", "edProxyAdr", "edProxyLogin", "cbProxyAuth"}) {
    EXPECT_FALSE(::IsWindowEnabled(C(name))) << name;
  }
  EXPECT_TRUE(::IsWindowEnabled(C("cbUseProxy")));
  Click(C("cbUseProxy"));
  EXPECT_TRUE(::IsWindowEnabled(C("edProxyLogin")));
  // Unticking authorisation disables and empties login and password.
  Click(C("cbProxyAuth"));
  EXPECT_FALSE(::IsWindowEnabled(C("edProxyLogin")));
  EXPECT_EQ(TextOf(C("edProxyLogin")), L"");
  // A typed kind is saved as its index; the save stores the empty login.
  SetText(C("combTypeProxi"), L" https ");
  Click(C("btSave"));
  const ProfileFile& file = ini_.Profile();
  EXPECT_EQ(file.ReadInteger(ini::kSectionProxy, ini::kProxyType, -1), 2);
  EXPECT_TRUE(file.ReadBool(ini::kSectionProxy, ini::kUseProxy, false));
  EXPECT_EQ(ini_.ReadSecret(ini::kSectionProxy, ini::kProxyLogin, SecretKind::ProxyLogin), "");
  EXPECT_FALSE(file.ReadBool(ini::kSectionProxy, ini::kUseProxyAuth, true));

  // The settings window's button focuses the open window, not a second one.
  Click(S("btSetupProxy"));
  EXPECT_EQ(WindowsOf(process_.dwProcessId, win::kConnectionWindowClass).size(), 1u);
}

// The control with the keyboard focus in the test host.
HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

TEST_F(SettingsWindowsTest, TabMovesTheFocusInTheDescriptionsOrderPastDisabledControls) {
  StartHost();
  // The host's loop fetches the key; the window treats it as a dialog would.
  const std::vector<const char*> order = {"btSetupProxy",  "edUIN",         "edPass",
                                          "edUINAnsv",     "cbOwnerChange", "cbUsePacketMetod",
                                          "cbMessStatDown"};
  ASSERT_TRUE(WaitFor([&] { return FocusOf(settings_) == S(order.front()); }))
      << "the first control has no focus";
  for (std::size_t i = 1; i < order.size(); ++i) {
    ::PostMessageW(FocusOf(settings_), WM_KEYDOWN, VK_TAB, 0x000F0001);
    EXPECT_TRUE(WaitFor([&] { return FocusOf(settings_) == S(order[i]); }, 10000))
        << "Tab to " << order[i];
  }
}

TEST_F(SettingsWindowsTest, CancelClosesAfterItsDelayWithoutSaving) {
  StartHost();
  SetText(S("edUIN"), L"99");
  const auto clicked = Clock::now();
  Click(S("btCancel"));
  Click(S("btCancel"));  // a second click does not restart the delay
  EXPECT_TRUE(::IsWindow(settings_));
  ASSERT_TRUE(WaitFor([&] { return !::IsWindow(settings_); }));
  EXPECT_GE(Clock::now() - clicked, std::chrono::milliseconds(kSettingsCloseDelayMs - 20));
  EXPECT_EQ(ini_.Profile().ReadString(ini::kSectionIcq, ini::kUIN, "-"), "-");
  // The host can open a new one afterwards.
  std::ofstream(folder_.File("open-settings")).put('\n');
  EXPECT_TRUE(WaitFor(
      [&] { return WindowsOf(process_.dwProcessId, win::kSettingsWindowClass).size() == 1; }));
}

TEST_F(SettingsWindowsTest, ASecondOpenSettingsChangesNothing) {
  StartHost();
  SetText(S("edUIN"), L"555");
  std::ofstream(folder_.File("open-settings")).put('\n');
  ASSERT_TRUE(
      WaitFor([&] { return HostOutput().find("opened the settings again") != std::string::npos; }));
  const std::vector<HWND> open = WindowsOf(process_.dwProcessId, win::kSettingsWindowClass);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open.front(), settings_);
  EXPECT_EQ(TextOf(S("edUIN")), L"555");
}

// TearDown unloads: the host checks that no window or thread of the plug-in
// is left once the last Release has returned, with PrepareUnload first as
// the host does, and without it.
TEST_F(SettingsWindowsTest, UnloadClosesTheOpenWindows) {
  StartHost();
  OpenConnectionWindow();
}

TEST_F(SettingsWindowsTest, TheLastReleaseClosesTheOpenWindowsWithoutPrepareUnload) {
  StartHost();
  OpenConnectionWindow();
  std::ofstream(folder_.File("release-only")).put('\n');
  std::ofstream(folder_.File("stop-1")).put('\n');
  ASSERT_TRUE(WaitFor([&] {
    return HostOutput().find("releases without PrepareUnload") != std::string::npos;
  })) << HostOutput();
}

}  // namespace
}  // namespace kestrava::testing
