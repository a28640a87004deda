// The native settings windows made in this process, in each language: the
// windows the plug-in's OpenSettings opens for a host that names its
// language, and the connection window that the settings window opens.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "bot/ZERoriBot.h"
#include "support/peers.h"
#include "ui/presenter/WindowRegistry.h"
#include "ui/win/ControlIds.h"
#include "ui/win/Win32SettingsWindows.h"
#include "windows/native_windows.h"

namespace kestrava::testing {
namespace {

TEST(NativeWindowLanguage, BothWindowsComeInTheLanguageTheHostNames) {
  const struct {
    const char* openParameter;  // OpenSettings' parameter
    Language language;
  } cases[] = {
      {"<language>english</language>", Language::English},
      {"<language>belarusian</language>", Language::Russian},
      {"<language>german</language>", Language::English},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.openParameter);
    TempDir folder;
    TZERoriBot bot({{}, MakeWin32SettingsWindows});
    bot.SetPluginFolder(folder.Path() + "/");
    bot.OpenSettingsWindow(c.openParameter);
    const DWORD self = ::GetCurrentProcessId();
    const std::vector<HWND> settings = WindowsOf(self, win::kSettingsWindowClass);
    ASSERT_EQ(settings.size(), 1u) << "the window could not be made (no display?)";
    static_cast<WindowRegistry*>(bot.Windows())->OpenConnection();
    const std::vector<HWND> connection = WindowsOf(self, win::kConnectionWindowClass);
    ASSERT_EQ(connection.size(), 1u);

    ExpectEveryControlOf(settings[0], SettingsWindowDescription(c.language));
    ExpectEveryControlOf(connection[0], ConnectionWindowDescription(c.language));
    // Without a stored reply language the list shows the host's.
    HWND list = ::GetDlgItem(settings[0],
                             win::ControlIdOf(SettingsWindowDescription(), kReplyLanguageList));
    EXPECT_EQ(::SendMessageW(list, CB_GETCURSEL, 0, 0), static_cast<int>(c.language));
    bot.Windows()->CloseAll();
    EXPECT_TRUE(WindowsOf(self, win::kSettingsWindowClass).empty());
  }
}

}  // namespace
}  // namespace kestrava::testing
