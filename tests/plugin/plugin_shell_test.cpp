// The plug-in library as the host sees it: its one export, the identity
// answers, reference counting, attaching and unloading, events, a host
// that is not a Qt application, and a failure inside an operation.
#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <QApplication>
#include <QLineEdit>

#include "plugin_fixture.h"
#include "platform/CodePage.h"

namespace kestrava::testing {
namespace {

using PlugInShell = PlugInTest;

TEST_F(PlugInShell, IdentityAnswers) {
  EXPECT_EQ(CallText(plugIn, &IHostedPlugIn::IdentifierText),
            u"{0F15864E-CCC4-4E8E-9666-EECC17DC4B60}");
  EXPECT_EQ(CallText(plugIn, &IHostedPlugIn::ShortName), u"Kestrava");
  // The project's version, as CMake has it.
  EXPECT_EQ(CallText(plugIn, &IHostedPlugIn::VersionText), KESTRAVA_PROJECT_VERSION);
  EXPECT_EQ(CallText(plugIn, &IHostedPlugIn::RequiredHostVersion), u"5.0.2");
  EXPECT_EQ(CallText(plugIn, &IHostedPlugIn::MakerContact), u"support@kestrava.org");
  EXPECT_EQ(CallText(plugIn, &IHostedPlugIn::MakerHomePage), u"https://kestrava.org/");
  EXPECT_EQ(CallText(plugIn, &IHostedPlugIn::LegalNotice),
            u"Copyright (C) 2026 The Kestrava developers");

  const std::u16string russian = Utf8ToUtf16(
      "Плагин для управления закачками через аську.  Отправьте сообщение \"help\" для получения "
      "поддерживаемых команд");
  ASSERT_EQ(russian.size(), 108u);
  const std::pair<const char16_t*, bool> languages[] = {
      {u"russian", true},  {u"ukrainian", true}, {u"belarusian", true}, {u"Russian", false},
      {u"english", false}, {u"", false},         {u"russian ", false}};
  for (const auto& [language, isRussian] : languages) {
    BSTR name = BstrFromU16(language);
    BSTR result = nullptr;
    ASSERT_EQ(plugIn->DescriptionFor(name, &result), S_OK);
    EXPECT_EQ(BstrToU16(result), isRussian ? russian : u"Kestrava") << Utf16ToUtf8(language);
    SysFreeString(result);
    SysFreeString(name);
  }
  EXPECT_EQ(plugIn->ShortName(nullptr), E_POINTER);
}

TEST_F(PlugInShell, OnlyRegisterPlugInIsExported) {
  void* handle = dlopen((LibraryFolder() + "/libKestrava.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(dlsym(handle, "RegisterPlugIn"), nullptr);
  for (const char* hidden : {"_ZN8kestrava12CreatePlugInEPPNS_13IHostedPlugInE",
                             "_ZN8kestrava10TZERoriBot10ConnectBotEv"})
    EXPECT_EQ(dlsym(handle, hidden), nullptr) << hidden;
  dlclose(handle);
}

TEST_F(PlugInShell, QueryInterfaceAndReferenceCounting) {
  void* object = nullptr;
  ASSERT_EQ(plugIn->QueryInterface(IID_IHostedPlugIn, &object), S_OK);
  EXPECT_EQ(object, static_cast<void*>(plugIn));
  ASSERT_EQ(plugIn->QueryInterface(IID_IUnknown, &object), S_OK);
  EXPECT_EQ(plugIn->QueryInterface(IID_IDMInterface, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(plugIn->Release(), 2u);
  EXPECT_EQ(plugIn->Release(), 1u);
}

TEST_F(PlugInShell, EventsBeforeAttachingAndUnknownEventsDoNothing) {
  for (const char* e : {"plugin_start", "dm_timer_5", "dm_timer_60", "dm_download_state",
                        "dm_timer_10", "whatever"})
    EXPECT_EQ(SendEvent(plugIn, e, "17 2"), u"") << e;
  ASSERT_EQ(plugIn->AttachHost(&host), S_OK);
  host.actions.clear();
  for (const char* e : {"dm_timer_10", "Plugin_Start", "dm_download_removed", ""})
    EXPECT_EQ(SendEvent(plugIn, e, "17 2"), u"") << e;
  EXPECT_TRUE(host.actions.empty());
}

TEST_F(PlugInShell, OpenSettingsTwiceAndUnloadWithTheWindowOpen) {
  ASSERT_EQ(plugIn->AttachHost(&host), S_OK);
  EXPECT_EQ(plugIn->OpenSettings(nullptr), S_OK);
  BSTR unused = BstrFromU16(u"ignored");
  EXPECT_EQ(plugIn->OpenSettings(unused), S_OK);
  SysFreeString(unused);
  SendEvent(plugIn, "plugin_start");  // screen lines go to the open window
  Unload();                           // the window must not outlive the object it edits
}

// The captions of the plug-in's open windows.
QStringList OpenWindowTitles() {
  QStringList titles;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !w->windowTitle().isEmpty()) titles << w->windowTitle();
  return titles;
}

TEST_F(PlugInShell, SettingsComeInTheLanguageTheHostNames) {
  // The host answers "GetLanguage" at attach; OpenSettings names it again.
  host.scripted[{"GetLanguage", ""}] = "english";
  ASSERT_EQ(plugIn->AttachHost(&host), S_OK);
  ASSERT_EQ(plugIn->OpenSettings(nullptr), S_OK);
  EXPECT_EQ(OpenWindowTitles(), QStringList{"Kestrava Settings"});
  Unload();  // closes the window

  plugIn = library.Register();
  ASSERT_NE(plugIn, nullptr);
  ASSERT_EQ(plugIn->AttachHost(&host), S_OK);
  BSTR russian = BstrFromU16(u"<language>ukrainian</language>");
  EXPECT_EQ(plugIn->OpenSettings(russian), S_OK);
  SysFreeString(russian);
  EXPECT_EQ(OpenWindowTitles(), QStringList{QString::fromUtf8("Kestrava Настройки")});
}

TEST_F(PlugInShell, SettingsOpenedBeforeAttachingEditTheIniBesideTheLibrary) {
  ASSERT_TRUE(Ini().Profile().WriteString("Control", "UINAnsv", "5550123"));
  ASSERT_EQ(plugIn->OpenSettings(nullptr), S_OK);
  bool shown = false;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget); edit != nullptr && edit->text() == "5550123")
      shown = true;
  }
  EXPECT_TRUE(shown) << "the window shows the owner from the plug-in's own INI";
}

TEST_F(PlugInShell, AttachReadsTheIniBesideTheLibraryAndUnloadReleasesTheHost) {
  ASSERT_TRUE(Ini().Profile().WriteBool("Messages", "MessStatDown", false));
  ASSERT_EQ(plugIn->AttachHost(&host), S_OK);
  EXPECT_EQ(host.References(), 1u);
  // Attaching asks only for the host's language.
  EXPECT_EQ(host.actions, (std::vector<HostAction>{{"GetLanguage", ""}}));
  host.actions.clear();
  // MessStatDown off: a state change neither notifies nor asks for the status.
  SendEvent(plugIn, "dm_download_state", "17 2");
  EXPECT_TRUE(host.actions.empty());
  SendEvent(plugIn, "dm_timer_60");  // saves the log, starts a login
  Unload();
  EXPECT_EQ(host.References(), 0u);
  const std::string log = LogText();
  EXPECT_EQ(log.find("Connecting"), std::string::npos) << "toLogFile is off by default";
}

TEST_F(PlugInShell, AttachRefusesCleanlyInAHostWithoutAQtApplication) {
  TempDir other;
  std::string command =
      std::string(KESTRAVA_NOQT_PROBE) + " " + KESTRAVA_PLUGIN_LIBRARY + " " + other.Path();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(other.File("Kestrava.log"), std::ios::binary);
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("Kestrava cannot start: the host has no Qt application object"),
            std::string::npos)
      << log;
}

// A host whose every action throws once it is broken, as a broken host (or
// exhausted memory on the way) would make an operation fail.
class ThrowingHost final : public IDMInterface {
 public:
  HRESULT KESTRAVA_STDCALL QueryInterface(const GUID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG KESTRAVA_STDCALL AddRef() override { return ++refs; }
  ULONG KESTRAVA_STDCALL Release() override { return --refs; }
  HRESULT KESTRAVA_STDCALL PerformAction(BSTR, BSTR, BSTR* reply) override {
    if (broken) throw std::runtime_error("the host broke");
    *reply = nullptr;
    return S_OK;
  }
  ULONG refs = 0;
  bool broken = false;
};

TEST_F(PlugInShell, AFailureInsideAnOperationStopsThereAndIsLogged) {
  ThrowingHost failing;
  ASSERT_EQ(plugIn->AttachHost(&failing), S_OK);
  failing.broken = true;
  BSTR type = BstrFromU16(u"dm_timer_5");  // asks the host for the busy status
  BSTR result = nullptr;
  ::testing::internal::CaptureStderr();
  const HRESULT hr = plugIn->HandleHostEvent(type, nullptr, &result);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  SysFreeString(type);
  EXPECT_EQ(hr, E_UNEXPECTED);
  EXPECT_EQ(result, nullptr);
  EXPECT_NE(logged.find("Kestrava: the plug-in's HandleHostEvent threw: the host broke"),
            std::string::npos)
      << logged;
  // The object goes on answering and unloads as usual.
  EXPECT_EQ(SendEvent(plugIn, "dm_timer_10"), u"");
  Unload();
  EXPECT_EQ(failing.refs, 0u);
}

}  // namespace
}  // namespace kestrava::testing
