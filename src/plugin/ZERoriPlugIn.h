// TZERoriPlugIn: the plug-in object the host holds. It answers the host's
// interface IHostedPlugIn (identity answers, attaching, the settings window,
// host events and the tear-down) and has the bot (TZERoriBot), which it
// builds with its parts (the ICQ client, the settings windows), hands the
// host's port and passes the host's calls on to. No failure crosses into
// the host: every operation catches what its routines might throw and logs
// it.
//
// The host holds Interface(), whose method table (plugin/PlugInEntries.h)
// finds this object again by its address and calls the methods below;
// text answers are stored in the host's result variable, whose old text is
// freed first. The first text call tells the plug-in in which order the
// host lays out the object and its result pointer; the plug-in calls the
// host back in that order.
//
// Owner: the host, through the counted reference RegisterPlugIn hands out;
// the last Release destroys the object. Thread: the host's main thread.
#pragma once

#include <memory>

#include "KestravaVersion.h"
#include "bot/ZERoriBot.h"
#include "plugin/DMPluginIntf.h"
#include "plugin/HostPort.h"

namespace kestrava {

// {0F15864E-CCC4-4E8E-9666-EECC17DC4B60}: the plug-in's identity for the host.
inline constexpr std::u16string_view kPlugInIdentifier = u"{0F15864E-CCC4-4E8E-9666-EECC17DC4B60}";
inline constexpr std::u16string_view kPlugInShortName = u"Kestrava";
// The project's version (CMakeLists.txt), as the host shows it.
inline constexpr std::u16string_view kPlugInVersion = KESTRAVA_VERSION_TEXT_U16;
inline constexpr std::u16string_view kRequiredHostVersion = u"5.0.2";

class TZERoriPlugIn final {
 public:
  TZERoriPlugIn();
  TZERoriPlugIn(const TZERoriPlugIn&) = delete;
  TZERoriPlugIn& operator=(const TZERoriPlugIn&) = delete;

  // The interface pointer the host holds.
  IHostedPlugIn* Interface() { return &face_; }

  HRESULT QueryInterface(const GUID& iid, void** object);
  ULONG AddRef();
  ULONG Release();

  // The text answers; a null `result` gets nothing.
  void IdentifierText(BSTR* result);
  void ShortName(BSTR* result);
  void VersionText(BSTR* result);
  void DescriptionFor(BSTR languageName, BSTR* result);
  void MakerContact(BSTR* result);
  void MakerHomePage(BSTR* result);
  void LegalNotice(BSTR* result);
  void RequiredHostVersion(BSTR* result);
  HRESULT AttachHost(IDMInterface* host);
  HRESULT OpenSettings(BSTR parameter);
  HRESULT PrepareUnload();
  // Always answers the empty text.
  void HandleHostEvent(BSTR eventType, BSTR eventData, BSTR* result);

  // Called with the order of each text call the host makes; the first one
  // decides how the plug-in calls the host back.
  void NoteHostCallOrder(TextCallOrder order);
  TextCallOrder HostCallOrder() const { return hostOrder_; }

 private:
  ~TZERoriPlugIn();  // through Release only

  IHostedPlugIn face_;
  ULONG refs_ = 1;
  // Result-first until the host's first text call says otherwise.
  TextCallOrder hostOrder_ = TextCallOrder::kResultFirst;
  bool hostOrderKnown_ = false;
  // Attached before the host's first text call: its language is asked then.
  bool languageQuestionPending_ = false;
  // The bot; it goes first when the object is destroyed (see the destructor).
  std::unique_ptr<TZERoriBot> bot_;
  // The bot's host port over the attached host; AttachHost..PrepareUnload.
  std::unique_ptr<HostPort> hostPort_;
  // AttachHost made the host's thread the main thread (undone by
  // PrepareUnload).
  bool attachedMainThread_ = false;
};

// Creates a plug-in object and stores the only reference to its
// IHostedPlugIn in *plugIn; null when anything fails. Never throws.
void CreatePlugIn(IHostedPlugIn** plugIn);

}  // namespace kestrava
