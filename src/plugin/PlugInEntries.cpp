/*
 * Routes the host's calls on the plug-in's method table to the right TZERoriPlugIn. Objects
 * register and unregister themselves in a process-wide, locked list. Each entry finds its object
 * by comparing a pointer with the registered interface addresses, so a pointer that is not in the
 * list is never read through. Text entries go through Resolve, which separates the object from the
 * result pointer and records the host's order on the object before the method runs.
 * PlugInMethodTable hands out the one static table that every object's interface points to.
 */
#include "plugin/PlugInEntries.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Diagnostics.h"
#include "plugin/ZERoriPlugIn.h"

namespace kestrava {

namespace {

// Raw pointers with no reference held. The mutex guards every read and write of the vector.
struct LivePlugIns {
  std::mutex mutex;
  std::vector<TZERoriPlugIn*> objects;
};

// A function-local static is built on first use, so registration from any object's constructor
// finds the list ready, whatever order statics are initialised in.
LivePlugIns& Live() {
  static LivePlugIns live;
  return live;
}

// A linear scan under the lock, matching on the interface address. A null word returns at once, so
// a null pointer never counts as a live object.
TZERoriPlugIn* FindLive(const void* word) {
  if (word == nullptr) return nullptr;
  LivePlugIns& live = Live();
  std::lock_guard lock(live.mutex);
  for (TZERoriPlugIn* plugIn : live.objects) {
    if (plugIn->Interface() == word) return plugIn;
  }
  return nullptr;
}

// The exchange lets only the first stray call log. A failure inside LogDiagnostic is swallowed so
// that nothing is thrown back across the stdcall boundary into the host.
void NoteStrayCall() {
  static std::atomic<bool> logged{false};
  if (logged.exchange(true)) return;
  try {
    LogDiagnostic(
        "the host made a text call in which neither leading word is a live plug-in object; it "
        "was answered with nothing (further such calls are not logged)");
  } catch (...) {
  }
}

// The result pointer may be null; then the method answers nothing.
struct TextCall {
  TZERoriPlugIn* plugIn;
  BSTR* result;
};

// The object and the result pointer of a text call, the host's order noted.
std::optional<TextCall> Resolve(void* first, void* second) {
  // For example, a host calling ShortName(result, object) gives a first word that is not live and
  // a second that is, so the call resolves as kResultFirst with the object second and the result
  // first.
  const auto call =
      ResolveTextCall(first, second, [](void* word) { return FindLive(word) != nullptr; });
  if (!call) {
    NoteStrayCall();
    return std::nullopt;
  }
  // The object is looked up again, because ResolveTextCall returns only its address.
  TZERoriPlugIn* plugIn = FindLive(call->object);
  // The order is noted on every resolved text call, before the method runs, so a pending language
  // question can use it.
  plugIn->NoteHostCallOrder(call->order);
  return TextCall{plugIn, call->result};
}

}  // namespace

// The entries, named after the methods they stand for.
struct PlugInEntry {
  // E_POINTER covers both an unknown self and a null iid, since the iid is dereferenced.
  static HRESULT KESTRAVA_STDCALL QueryInterface(void* self, const GUID* iid, void** object) {
    TZERoriPlugIn* plugIn = FindLive(self);
    if (plugIn == nullptr || iid == nullptr) return E_POINTER;
    return plugIn->QueryInterface(*iid, object);
  }
  // An unknown object answers 0 and no count changes.
  static ULONG KESTRAVA_STDCALL AddRef(void* self) {
    TZERoriPlugIn* plugIn = FindLive(self);
    return plugIn == nullptr ? 0 : plugIn->AddRef();
  }
  // Release may delete the object; its destructor takes it out of the list, and the pointer is not
  // used after the call.
  static ULONG KESTRAVA_STDCALL Release(void* self) {
    TZERoriPlugIn* plugIn = FindLive(self);
    return plugIn == nullptr ? 0 : plugIn->Release();
  }
  // When Resolve fails, neither leading word is written.
  static void KESTRAVA_STDCALL IdentifierText(void* first, void* second) {
    if (const auto call = Resolve(first, second)) call->plugIn->IdentifierText(call->result);
  }
  static void KESTRAVA_STDCALL ShortName(void* first, void* second) {
    if (const auto call = Resolve(first, second)) call->plugIn->ShortName(call->result);
  }
  static void KESTRAVA_STDCALL VersionText(void* first, void* second) {
    if (const auto call = Resolve(first, second)) call->plugIn->VersionText(call->result);
  }
  static void KESTRAVA_STDCALL DescriptionFor(void* first, void* second, BSTR languageName) {
    if (const auto call = Resolve(first, second))
      call->plugIn->DescriptionFor(languageName, call->result);
  }
  static void KESTRAVA_STDCALL MakerContact(void* first, void* second) {
    if (const auto call = Resolve(first, second)) call->plugIn->MakerContact(call->result);
  }
  static void KESTRAVA_STDCALL MakerHomePage(void* first, void* second) {
    if (const auto call = Resolve(first, second)) call->plugIn->MakerHomePage(call->result);
  }
  static void KESTRAVA_STDCALL LegalNotice(void* first, void* second) {
    if (const auto call = Resolve(first, second)) call->plugIn->LegalNotice(call->result);
  }
  static void KESTRAVA_STDCALL RequiredHostVersion(void* first, void* second) {
    if (const auto call = Resolve(first, second)) call->plugIn->RequiredHostVersion(call->result);
  }
  // Object-first entries: an unknown self gets E_POINTER and the call does nothing.
  static HRESULT KESTRAVA_STDCALL AttachHost(void* self, IDMInterface* host) {
    TZERoriPlugIn* plugIn = FindLive(self);
    return plugIn == nullptr ? E_POINTER : plugIn->AttachHost(host);
  }
  static HRESULT KESTRAVA_STDCALL OpenSettings(void* self, BSTR parameter) {
    TZERoriPlugIn* plugIn = FindLive(self);
    return plugIn == nullptr ? E_POINTER : plugIn->OpenSettings(parameter);
  }
  static HRESULT KESTRAVA_STDCALL PrepareUnload(void* self) {
    TZERoriPlugIn* plugIn = FindLive(self);
    return plugIn == nullptr ? E_POINTER : plugIn->PrepareUnload();
  }
  static void KESTRAVA_STDCALL HandleHostEvent(void* first, void* second, BSTR eventType,
                                               BSTR eventData) {
    if (const auto call = Resolve(first, second))
      call->plugIn->HandleHostEvent(eventType, eventData, call->result);
  }
};

// The slots must stay in IHostedPlugInTable's order, since the host calls them by index; the
// header's static_asserts pin their offsets.
const IHostedPlugInTable& PlugInMethodTable() {
  static constexpr IHostedPlugInTable kTable = {&PlugInEntry::QueryInterface,
                                                &PlugInEntry::AddRef,
                                                &PlugInEntry::Release,
                                                &PlugInEntry::IdentifierText,
                                                &PlugInEntry::ShortName,
                                                &PlugInEntry::VersionText,
                                                &PlugInEntry::DescriptionFor,
                                                &PlugInEntry::MakerContact,
                                                &PlugInEntry::MakerHomePage,
                                                &PlugInEntry::LegalNotice,
                                                &PlugInEntry::RequiredHostVersion,
                                                &PlugInEntry::AttachHost,
                                                &PlugInEntry::OpenSettings,
                                                &PlugInEntry::PrepareUnload,
                                                &PlugInEntry::HandleHostEvent};
  return kTable;
}

// There is no duplicate check; each object's constructor registers it once.
void AddLivePlugIn(TZERoriPlugIn* plugIn) {
  LivePlugIns& live = Live();
  std::lock_guard lock(live.mutex);
  live.objects.push_back(plugIn);
}

// The erase-remove idiom drops every occurrence; a pointer that is absent leaves the list
// unchanged.
void RemoveLivePlugIn(TZERoriPlugIn* plugIn) {
  LivePlugIns& live = Live();
  std::lock_guard lock(live.mutex);
  live.objects.erase(std::remove(live.objects.begin(), live.objects.end(), plugIn),
                     live.objects.end());
}

}  // namespace kestrava
