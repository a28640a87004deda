// TZERoriPlugIn: the plug-in object the host holds. It implements the host's
// interface IHostedPlugIn (identity answers, attaching, the settings window,
// host events and the tear-down) and has the bot (TZERoriBot), which it
// builds with its parts (the ICQ client, the settings windows), hands the
// host's port and passes the host's calls on to. No failure crosses into
// the host: every operation catches what its routines might throw, logs it
// and answers an HRESULT.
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

#ifdef _WIN32
// The system's IUnknown declares no destructor, which -Wnon-virtual-dtor
// reports for every class built on it. COM objects are destroyed through
// Release only, never through an interface pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

class TZERoriPlugIn final : public IHostedPlugIn {
 public:
  TZERoriPlugIn();

  HRESULT KESTRAVA_STDCALL QueryInterface(const GUID& iid, void** object) override;
  ULONG KESTRAVA_STDCALL AddRef() override;
  ULONG KESTRAVA_STDCALL Release() override;

  HRESULT KESTRAVA_STDCALL IdentifierText(BSTR* result) override;
  HRESULT KESTRAVA_STDCALL ShortName(BSTR* result) override;
  HRESULT KESTRAVA_STDCALL VersionText(BSTR* result) override;
  HRESULT KESTRAVA_STDCALL DescriptionFor(BSTR languageName, BSTR* result) override;
  HRESULT KESTRAVA_STDCALL MakerContact(BSTR* result) override;
  HRESULT KESTRAVA_STDCALL MakerHomePage(BSTR* result) override;
  HRESULT KESTRAVA_STDCALL LegalNotice(BSTR* result) override;
  HRESULT KESTRAVA_STDCALL RequiredHostVersion(BSTR* result) override;
  HRESULT KESTRAVA_STDCALL AttachHost(IDMInterface* host) override;
  HRESULT KESTRAVA_STDCALL OpenSettings(BSTR parameter) override;
  HRESULT KESTRAVA_STDCALL PrepareUnload() override;
  HRESULT KESTRAVA_STDCALL HandleHostEvent(BSTR eventType, BSTR eventData, BSTR* result) override;

 private:
  ~TZERoriPlugIn();  // through Release only

  ULONG refs_ = 1;
  // The bot; it goes first when the object is destroyed (see the destructor).
  std::unique_ptr<TZERoriBot> bot_;
  // The bot's host port over the attached host; AttachHost..PrepareUnload.
  std::unique_ptr<HostPort> hostPort_;
  // AttachHost made the host's thread the main thread (undone by
  // PrepareUnload).
  bool attachedMainThread_ = false;
};

#ifdef _WIN32
#pragma GCC diagnostic pop
#endif

// Creates a plug-in object and stores the only reference to its
// IHostedPlugIn in *plugIn; null when anything fails. Never throws.
void CreatePlugIn(IHostedPlugIn** plugIn);

}  // namespace kestrava
