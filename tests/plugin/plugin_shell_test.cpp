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

// The host calls in one of two orders; the plug-in answers both.
using PlugInOrders = PlugInOrdersTest;

// Every identity answer, each into a result variable that already holds a
// text (freed by the plug-in: the sanitizer build sees a leak otherwise).
TEST_P(PlugInOrders, IdentityAnswersIntoAVariableThatHoldsAText) {
  const std::pair<TextMethod IHostedPlugInTable::*, std::u16string> answers[] = {
      {&IHostedPlugInTable::IdentifierText, u"{0F15864E-CCC4-4E8E-9666-EECC17DC4B60}"},
      {&IHostedPlugInTable::ShortName, u"Kestrava"},
      // The project's version, as CMake has it.
      {&IHostedPlugInTable::VersionText, KESTRAVA_PROJECT_VERSION},
      {&IHostedPlugInTable::RequiredHostVersion, u"5.0.2"},
      {&IHostedPlugInTable::MakerContact, u"support@kestrava.org"},
      {&IHostedPlugInTable::MakerHomePage, u"https://kestrava.org/"},
      {&IHostedPlugInTable::LegalNotice, u"Copyright (C) 2026 The Kestrava developers"}};
  for (const auto& [method, expected] : answers) {
    BSTR result = BstrFromU16(u"an old text of the host's");
    plugIn.Text(method, &result);
    EXPECT_EQ(BstrToU16(result), expected);
    SysFreeString(result);
  }

  const std::u16string russian = Utf8ToUtf16(
      "Плагин для управления закачками через аську.  Отправьте сообщение \"help\" для получения "
      "поддерживаемых команд");
  ASSERT_EQ(russian.size(), 108u);
  const std::pair<const char16_t*, bool> languages[] = {
      {u"russian", true},  {u"ukrainian", true}, {u"belarusian", true}, {u"Russian", false},
      {u"english", false}, {u"", false},         {u"russian ", false}};
  for (const auto& [language, isRussian] : languages) {
    const UniqueBstr name(BstrFromU16(language));
    BSTR result = BstrFromU16(u"stale");
    plugIn.DescriptionFor(name.Get(), &result);
    EXPECT_EQ(BstrToU16(result), isRussian ? russian : u"Kestrava") << Utf16ToUtf8(language);
    SysFreeString(result);
  }
  // No result variable at all: nothing is stored, nothing breaks.
  plugIn.Text(&IHostedPlugInTable::ShortName, nullptr);
  // A host event answers the empty text, freeing what the variable held.
  const UniqueBstr type(BstrFromU16(u"dm_timer_10"));
  BSTR result = BstrFromU16(u"stale");
  plugIn.HandleHostEvent(type.Get(), nullptr, &result);
  EXPECT_EQ(result, nullptr);
}

// Attached, started, asked and unloaded in the host's order: the plug-in
// asks the host back in that same order (the fixture counts calls that
// were not) with a null variable, and hands the host's answers on.
TEST_P(PlugInOrders, TheHostIsAskedBackInItsOwnOrder) {
  EXPECT_EQ(plugIn.Ask(&IHostedPlugInTable::ShortName), u"Kestrava");
  host.downloads.push_back({"17", 3, "http://files.lan/a.iso"});
  ASSERT_EQ(plugIn.AttachHost(host.Interface()), S_OK);
  SendEvent(plugIn, "dm_timer_5");  // the busy status asks for the running downloads
  const auto asked = host.ActionsNamed("GetDownloadIDsList");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0].parameter, "3");
}

// The host's language is asked in the host's own order: at AttachHost when
// an identity question came first (as hosts do), else at the host's first
// text call after it, never in an order the host has not shown.
TEST_P(PlugInOrders, TheHostsLanguageIsAskedOnceItsOrderIsKnown) {
  host.scripted[{"GetLanguage", ""}] = "english";
  ASSERT_EQ(plugIn.AttachHost(host.Interface()), S_OK);
  EXPECT_TRUE(host.ActionsNamed("GetLanguage").empty()) << "asked before the order was known";
  SendEvent(plugIn, "dm_timer_10");
  EXPECT_EQ(host.ActionsNamed("GetLanguage").size(), 1u);
  SendEvent(plugIn, "dm_timer_10");
  EXPECT_EQ(host.ActionsNamed("GetLanguage").size(), 1u);

  host.actions.clear();
  const PlugInCaller second = library.Register(GetParam());
  ASSERT_TRUE(second);
  EXPECT_EQ(second.Ask(&IHostedPlugInTable::ShortName), u"Kestrava");
  ASSERT_EQ(second.AttachHost(host.Interface()), S_OK);
  EXPECT_EQ(host.ActionsNamed("GetLanguage").size(), 1u) << "asked at attach";
  second.PrepareUnload();
  EXPECT_EQ(second.Release(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, PlugInOrders, ::testing::ValuesIn(kBothOrders), OrderName);

// A call in which neither leading word is the plug-in's object (a host
// with another layout still, or a stale pointer): nothing is answered,
// neither word is touched, nothing breaks, and one line says so.
TEST_F(PlugInShell, ACallThatNamesNoObjectAnswersNothing) {
  BSTR variable = BstrFromU16(u"the host's own text");
  BSTR copy = variable;
  IHostedPlugIn stranger{plugIn.Get()->table};  // the same table, not an object of the library
  const auto ask = [&](void* first, void* second) {
    plugIn.Get()->table->ShortName(first, second);
    plugIn.Get()->table->DescriptionFor(first, second, nullptr);
    plugIn.Get()->table->HandleHostEvent(first, second, nullptr, nullptr);
  };
  ::testing::internal::CaptureStderr();
  ask(&variable, &stranger);
  ask(&stranger, &variable);
  ask(&variable, nullptr);
  // Both words the object: no host does that; the object is not written over.
  ask(plugIn.Get(), plugIn.Get());
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(variable, copy);
  EXPECT_EQ(BstrToU16(variable), u"the host's own text");
  SysFreeString(variable);
  EXPECT_EQ(plugIn.Get()->table, stranger.table) << "the object is intact";
  const std::string line = "neither leading word is a live plug-in object";
  const std::size_t first = logged.find(line);
  EXPECT_NE(first, std::string::npos) << logged;
  EXPECT_EQ(logged.find(line, first + 1), std::string::npos) << "logged once: " << logged;
  // The object itself goes on answering.
  EXPECT_EQ(plugIn.Ask(&IHostedPlugInTable::ShortName), u"Kestrava");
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
  ASSERT_EQ(plugIn.QueryInterface(IID_IHostedPlugIn, &object), S_OK);
  EXPECT_EQ(object, static_cast<void*>(plugIn.Get()));
  ASSERT_EQ(plugIn.QueryInterface(IID_IUnknown, &object), S_OK);
  EXPECT_EQ(plugIn.QueryInterface(IID_IDMInterface, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(plugIn.Release(), 2u);
  EXPECT_EQ(plugIn.Release(), 1u);
}

TEST_F(PlugInShell, EventsBeforeAttachingAndUnknownEventsDoNothing) {
  for (const char* e : {"plugin_start", "dm_timer_5", "dm_timer_60", "dm_download_state",
                        "dm_timer_10", "whatever"})
    EXPECT_EQ(SendEvent(plugIn, e, "17 2"), u"") << e;
  ASSERT_EQ(plugIn.AttachHost(host.Interface()), S_OK);
  host.actions.clear();
  for (const char* e : {"dm_timer_10", "Plugin_Start", "dm_download_removed", ""})
    EXPECT_EQ(SendEvent(plugIn, e, "17 2"), u"") << e;
  EXPECT_TRUE(host.actions.empty());
}

TEST_F(PlugInShell, OpenSettingsTwiceAndUnloadWithTheWindowOpen) {
  ASSERT_EQ(plugIn.AttachHost(host.Interface()), S_OK);
  EXPECT_EQ(plugIn.OpenSettings(nullptr), S_OK);
  BSTR unused = BstrFromU16(u"ignored");
  EXPECT_EQ(plugIn.OpenSettings(unused), S_OK);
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
  // The host answers "GetLanguage" at attach (after an identity question, as
  // hosts ask); OpenSettings names it again.
  host.scripted[{"GetLanguage", ""}] = "english";
  plugIn.Ask(&IHostedPlugInTable::IdentifierText);
  ASSERT_EQ(plugIn.AttachHost(host.Interface()), S_OK);
  ASSERT_EQ(plugIn.OpenSettings(nullptr), S_OK);
  EXPECT_EQ(OpenWindowTitles(), QStringList{"Kestrava Settings"});
  Unload();  // closes the window

  plugIn = library.Register(HostOrder());
  ASSERT_TRUE(plugIn);
  ASSERT_EQ(plugIn.AttachHost(host.Interface()), S_OK);
  const UniqueBstr russian(BstrFromU16(u"<language>ukrainian</language>"));
  EXPECT_EQ(plugIn.OpenSettings(russian.Get()), S_OK);
  EXPECT_EQ(OpenWindowTitles(), QStringList{QString::fromUtf8("Kestrava Настройки")});
}

TEST_F(PlugInShell, SettingsOpenedBeforeAttachingEditTheIniBesideTheLibrary) {
  ASSERT_TRUE(Ini().Profile().WriteString("Control", "UINAnsv", "5550123"));
  ASSERT_EQ(plugIn.OpenSettings(nullptr), S_OK);
  bool shown = false;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget); edit != nullptr && edit->text() == "5550123")
      shown = true;
  }
  EXPECT_TRUE(shown) << "the window shows the owner from the plug-in's own INI";
}

TEST_F(PlugInShell, AttachReadsTheIniBesideTheLibraryAndUnloadReleasesTheHost) {
  ASSERT_TRUE(Ini().Profile().WriteBool("Messages", "MessStatDown", false));
  plugIn.Ask(&IHostedPlugInTable::IdentifierText);
  ASSERT_EQ(plugIn.AttachHost(host.Interface()), S_OK);
  EXPECT_EQ(host.References(), 1u);
  // Attaching (after an identity question) asks only for the host's language.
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

// A host whose every action but the question of its language throws, as a
// broken host (or exhausted memory on the way) would make an operation fail.
struct ThrowingHost {
  static ThrowingHost* Of(void* self) { return reinterpret_cast<ThrowingHost*>(self); }
  static HRESULT KESTRAVA_STDCALL QueryInterface(void*, const GUID*, void** object) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG KESTRAVA_STDCALL AddRef(void* self) { return ++Of(self)->refs; }
  static ULONG KESTRAVA_STDCALL Release(void* self) { return --Of(self)->refs; }
  // Attaching asks for the language: the answer stays empty (Russian).
  static void KESTRAVA_STDCALL PerformAction(void*, void*, BSTR action, BSTR) {
    if (BstrToU16(action) == u"GetLanguage") return;
    throw std::runtime_error("the host broke");
  }
  static constexpr IDMInterfaceTable kTable = {&QueryInterface, &AddRef, &Release, &PerformAction};

  IDMInterface face{&kTable};  // first: the interface pointer is the object's
  ULONG refs = 0;
};

TEST_F(PlugInShell, AFailureInsideAnOperationStopsThereAndIsLogged) {
  ThrowingHost broken;
  ASSERT_EQ(plugIn.AttachHost(&broken.face), S_OK);
  const UniqueBstr type(BstrFromU16(u"dm_timer_5"));  // asks the host for the busy status
  BSTR result = BstrFromU16(u"stale");
  ::testing::internal::CaptureStderr();
  plugIn.HandleHostEvent(type.Get(), nullptr, &result);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, nullptr);
  EXPECT_NE(logged.find("Kestrava: the plug-in's HandleHostEvent threw: the host broke"),
            std::string::npos)
      << logged;
  // The object goes on answering and unloads as usual.
  EXPECT_EQ(SendEvent(plugIn, "dm_timer_10"), u"");
  Unload();
  EXPECT_EQ(broken.refs, 0u);
}

}  // namespace
}  // namespace kestrava::testing
