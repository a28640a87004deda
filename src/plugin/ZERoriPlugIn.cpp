#include "plugin/ZERoriPlugIn.h"

#include <string>

#include "platform/CodePage.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/MainThread.h"
#include "plugin/ICQClientAdapter.h"
#include "plugin/PlugInBuildSettings.h"
#include "plugin/PlugInEntries.h"
#include "settings/Language.h"
#ifdef KESTRAVA_WITH_SETTINGS_WINDOWS
#include "ui/SettingsWindows.h"
#endif
#ifdef KESTRAVA_WITH_WIN32_SETTINGS_WINDOWS
#include "ui/win/Win32SettingsWindows.h"
#endif

namespace kestrava {

namespace {

// The Russian description (108 characters) for hosts in Russian, Ukrainian
// or Belarusian.
constexpr std::u16string_view kRussianDescription =
    u"Плагин для управления закачками через аську.  Отправьте сообщение \"help\" для "
    u"получения поддерживаемых команд";
static_assert(kRussianDescription.size() == 108);

// The host's result variable may already hold a text (a variable it
// reuses): that one is released before the answer takes its place. The
// empty text is null, and so is a text that cannot be allocated.
void Answer(BSTR* result, std::u16string_view text) {
  if (result == nullptr) return;
  SysFreeString(*result);
  *result = text.empty() ? nullptr : BstrFromU16(text);
}

// Writes down what the host's `operation` threw. Called inside the catch
// block; when memory has run out the line itself may fail, and that failure
// goes no further either.
void NoteFailure(std::string_view operation) noexcept {
  try {
    LogCaughtFailure(std::string("the plug-in's ") + std::string(operation));
  } catch (...) {
  }
}

// Runs the host's `operation`; nothing it throws goes further, and what it
// threw is logged.
template <typename Fn>
HRESULT Guarded(std::string_view operation, Fn&& fn) {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    NoteFailure(operation);
    return E_OUTOFMEMORY;
  } catch (...) {
    NoteFailure(operation);
    return E_UNEXPECTED;
  }
}

// The log line of an attach that cannot reach the host's thread.
#ifdef _WIN32
constexpr std::string_view kNoMainThreadText =
    "Kestrava cannot start: the window that runs its work on the host's thread could not be "
    "created";
#else
constexpr std::string_view kNoMainThreadText =
    "Kestrava cannot start: the host has no Qt application object to run its work on";
#endif

std::string Ansi(BSTR text) { return Utf16ToSystemAnsi(BstrToU16(text)); }

// The plug-in's parts: the real ICQ client and the settings windows (Qt
// Widgets on Linux, native Win32 windows on Windows).
BotParts PlugInParts() {
  BotParts parts;
  parts.makeClient = MakeICQClient;
#ifdef KESTRAVA_WITH_SETTINGS_WINDOWS
  parts.makeWindows = MakeSettingsWindows;
#endif
#ifdef KESTRAVA_WITH_WIN32_SETTINGS_WINDOWS
  parts.makeWindows = MakeWin32SettingsWindows;
#endif
  return parts;
}

}  // namespace

TZERoriPlugIn::TZERoriPlugIn()
    : face_{&PlugInMethodTable()}, bot_(std::make_unique<TZERoriBot>(PlugInParts())) {
  // The INI and log files live beside the library (a library installed in
  // the system keeps them in the user's data folder); known from the start
  // so a settings window opened before AttachHost edits the right file.
  bot_->SetPluginFolder(
      PlugInDataFolder(ModuleFolderOf(reinterpret_cast<const void*>(&CreatePlugIn))));
  AddLivePlugIn(this);
}

TZERoriPlugIn::~TZERoriPlugIn() {
  // From here on the host's calls no longer find this object.
  RemoveLivePlugIn(this);
  // Released without PrepareUnload: the attachment of the host's thread ends
  // here instead. The host unloads the library after the last Release, so no
  // thread or queued hand-off of it may outlive this.
  if (attachedMainThread_) bot_->DropClient();  // its sockets and timers first
  FinishMainThreadWork();
  if (attachedMainThread_) DetachMainThread();
  // The bot (and its windows) before the host's port it may still point to.
  bot_.reset();
}

HRESULT TZERoriPlugIn::QueryInterface(const GUID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IHostedPlugIn) {
    *object = Interface();
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG TZERoriPlugIn::AddRef() { return ++refs_; }

ULONG TZERoriPlugIn::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

void TZERoriPlugIn::NoteHostCallOrder(TextCallOrder order) {
  if (hostOrderKnown_) return;
  hostOrderKnown_ = true;
  hostOrder_ = order;
  if (languageQuestionPending_ && hostPort_) {
    languageQuestionPending_ = false;
    Guarded("the host's language", [&] {
      bot_->LearnHostLanguage();
      return S_OK;
    });
  }
}

void TZERoriPlugIn::IdentifierText(BSTR* result) { Answer(result, kPlugInIdentifier); }
void TZERoriPlugIn::ShortName(BSTR* result) { Answer(result, kPlugInShortName); }
void TZERoriPlugIn::VersionText(BSTR* result) { Answer(result, kPlugInVersion); }
void TZERoriPlugIn::MakerContact(BSTR* result) { Answer(result, KESTRAVA_MAKER_CONTACT_TEXT); }
void TZERoriPlugIn::MakerHomePage(BSTR* result) { Answer(result, KESTRAVA_MAKER_HOMEPAGE_TEXT); }
void TZERoriPlugIn::LegalNotice(BSTR* result) { Answer(result, KESTRAVA_LEGAL_NOTICE_TEXT); }
void TZERoriPlugIn::RequiredHostVersion(BSTR* result) { Answer(result, kRequiredHostVersion); }

void TZERoriPlugIn::DescriptionFor(BSTR languageName, BSTR* result) {
  Guarded("DescriptionFor", [&] {
    // The Russian description for the languages the Russian texts serve;
    // a host that names no language gets the short name.
    const std::string language = Utf16ToUtf8(BstrToU16(languageName));
    const bool russian = !language.empty() && LanguageForHost(language) == Language::Russian;
    Answer(result, russian ? kRussianDescription : kPlugInShortName);
    return S_OK;
  });
}

HRESULT TZERoriPlugIn::AttachHost(IDMInterface* host) {
  return Guarded("AttachHost", [&] {
    if (bot_->PluginFolder().empty())
      bot_->SetPluginFolder(
          PlugInDataFolder(ModuleFolderOf(reinterpret_cast<const void*>(&CreatePlugIn))));
    // Socket threads hand their work to the host's thread (through its Qt
    // event loop, or on Windows the window made here); without that the bot
    // could never log in, so it does not start rather than hang.
    if (!attachedMainThread_ && !AttachMainThread()) {
      bot_->LoadLog();
      bot_->AddLogEntry(kNoMainThreadText);
      bot_->SaveLog();
      return E_FAIL;
    }
    attachedMainThread_ = true;
    hostPort_ = std::make_unique<HostPort>(host, &hostOrder_);
    // The host is asked its language only in the order it has shown: a host
    // that attaches before any text call is asked at its first one.
    languageQuestionPending_ = !hostOrderKnown_;
    bot_->AttachToHost(hostPort_.get(), hostOrderKnown_);
    return S_OK;
  });
}

HRESULT TZERoriPlugIn::OpenSettings(BSTR parameter) {
  return Guarded("OpenSettings", [&] {
    // The parameter names the host's language: "<language>NAME</language>".
    bot_->OpenSettingsWindow(Ansi(parameter));
    return S_OK;
  });
}

HRESULT TZERoriPlugIn::PrepareUnload() {
  return Guarded("PrepareUnload", [&] {
    bot_->PrepareForUnload();
    // The sockets, listener and timers are gone; what they left (releases
    // queued for the main thread, threads still ending) is finished here, on
    // the host's thread, so the host may unload the library afterwards.
    FinishMainThreadWork();
    hostPort_.reset();
    languageQuestionPending_ = false;
    if (attachedMainThread_) {
      attachedMainThread_ = false;
      DetachMainThread();
    }
    return S_OK;
  });
}

void TZERoriPlugIn::HandleHostEvent(BSTR eventType, BSTR eventData, BSTR* result) {
  Answer(result, {});  // always the empty text
  Guarded("HandleHostEvent", [&] {
    bot_->DispatchHostEvent(Ansi(eventType), Ansi(eventData));
    return S_OK;
  });
}

void CreatePlugIn(IHostedPlugIn** plugIn) {
  if (plugIn == nullptr) return;
  *plugIn = nullptr;
  try {
    *plugIn = (new TZERoriPlugIn())->Interface();
  } catch (...) {
    *plugIn = nullptr;
  }
}

}  // namespace kestrava
