// The interfaces between the download manager (the host) and its plug-ins.
//
// IHostedPlugIn is what a plug-in offers the host; IDMInterface is what the
// host offers a plug-in. Both derive from IUnknown and keep their methods in
// this exact order, since the host calls through the virtual table. Every
// method returns an HRESULT and never lets a failure escape; text results come
// back through a BSTR out parameter that the caller frees with SysFreeString.
// BSTR inputs stay owned by the caller.
//
// Thread: the host's main thread, in both directions.
#pragma once

#include "platform/Com.h"

namespace kestrava {

// {B412B405-0578-4B99-BB06-368CDA0B2F8C}
inline constexpr GUID IID_IDMInterface = {
    0xB412B405, 0x0578, 0x4B99, {0xBB, 0x06, 0x36, 0x8C, 0xDA, 0x0B, 0x2F, 0x8C}};

// {959CD0D3-83FD-40F7-A75A-E5C6500B58DF}
inline constexpr GUID IID_IHostedPlugIn = {
    0x959CD0D3, 0x83FD, 0x40F7, {0xA7, 0x5A, 0xE5, 0xC6, 0x50, 0x0B, 0x58, 0xDF}};

#ifdef _WIN32
// The system's IUnknown declares no destructor, which -Wnon-virtual-dtor
// reports for every class built on it. COM objects are destroyed through
// Release only, never through an interface pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

class IDMInterface : public IUnknown {
 public:
  // Carries out `action` with `parameter`; `reply` receives the host's answer
  // (possibly null = empty).
  virtual HRESULT KESTRAVA_STDCALL PerformAction(BSTR action, BSTR parameter, BSTR* reply) = 0;

 protected:
  ~IDMInterface() = default;
};

class IHostedPlugIn : public IUnknown {
 public:
  virtual HRESULT KESTRAVA_STDCALL IdentifierText(BSTR* result) = 0;
  virtual HRESULT KESTRAVA_STDCALL ShortName(BSTR* result) = 0;
  virtual HRESULT KESTRAVA_STDCALL VersionText(BSTR* result) = 0;
  virtual HRESULT KESTRAVA_STDCALL DescriptionFor(BSTR languageName, BSTR* result) = 0;
  virtual HRESULT KESTRAVA_STDCALL MakerContact(BSTR* result) = 0;
  virtual HRESULT KESTRAVA_STDCALL MakerHomePage(BSTR* result) = 0;
  virtual HRESULT KESTRAVA_STDCALL LegalNotice(BSTR* result) = 0;
  virtual HRESULT KESTRAVA_STDCALL RequiredHostVersion(BSTR* result) = 0;
  virtual HRESULT KESTRAVA_STDCALL AttachHost(IDMInterface* host) = 0;
  virtual HRESULT KESTRAVA_STDCALL OpenSettings(BSTR parameter) = 0;
  virtual HRESULT KESTRAVA_STDCALL PrepareUnload() = 0;
  virtual HRESULT KESTRAVA_STDCALL HandleHostEvent(BSTR eventType, BSTR eventData,
                                                   BSTR* result) = 0;

 protected:
  ~IHostedPlugIn() = default;
};

#ifdef _WIN32
#pragma GCC diagnostic pop
#endif

// The plug-in library's single export. Stores a counted reference to a new
// plug-in object in *plugIn, or null when it cannot be created.
using RegisterPlugInFunc = void(KESTRAVA_STDCALL*)(IHostedPlugIn** plugIn);
inline constexpr const char* kRegisterPlugInSymbol = "RegisterPlugIn";

}  // namespace kestrava
