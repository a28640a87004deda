// The interfaces between the download manager (the host) and its plug-ins,
// laid out as the host's compiler lays them out.
//
// IHostedPlugIn is what a plug-in offers the host; IDMInterface is what the
// host offers a plug-in. Each is an object whose first word points to a
// table of stdcall methods: IUnknown's three, then the interface's own in
// this exact order.
//
// A method whose result is a text (a BSTR) hands it back the way the host's
// compiler returns such a result: through a hidden pointer to the caller's
// result variable, passed beside the object pointer, with nothing in the
// return register. Compilers differ in the order of those two words:
//   result-first: result pointer, object pointer, declared parameters...
//   object-first: object pointer, result pointer, declared parameters...
// (on x64 the first two register arguments). So such a method is declared
// here with two untyped leading words, and the callee tells them apart by
// its own objects' addresses (ResolveTextCall), never by guessing. The
// caller has initialised its variable (null, or an old text that the callee
// frees when it stores its answer) and frees the answer.
//
// Methods without a text result take the object first and answer in the
// return register. BSTR parameters stay owned by the caller.
//
// Thread: the host's main thread, in both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/Com.h"

namespace kestrava {

// {B412B405-0578-4B99-BB06-368CDA0B2F8C}
inline constexpr GUID IID_IDMInterface = {
    0xB412B405, 0x0578, 0x4B99, {0xBB, 0x06, 0x36, 0x8C, 0xDA, 0x0B, 0x2F, 0x8C}};

// {959CD0D3-83FD-40F7-A75A-E5C6500B58DF}
inline constexpr GUID IID_IHostedPlugIn = {
    0x959CD0D3, 0x83FD, 0x40F7, {0xA7, 0x5A, 0xE5, 0xC6, 0x50, 0x0B, 0x58, 0xDF}};

// Where a caller puts the object and its result pointer in a text call.
enum class TextCallOrder : std::uint8_t { kResultFirst, kObjectFirst };

// IUnknown's three, object first.
using QueryInterfaceMethod = HRESULT(KESTRAVA_STDCALL*)(void* self, const GUID* iid, void** object);
using AddRefMethod = ULONG(KESTRAVA_STDCALL*)(void* self);
using ReleaseMethod = ULONG(KESTRAVA_STDCALL*)(void* self);

// Text methods with no, one and two declared parameters: `first` and
// `second` are the object and the address of the caller's result variable,
// in the caller's order.
using TextMethod = void(KESTRAVA_STDCALL*)(void* first, void* second);
using TextMethod1 = void(KESTRAVA_STDCALL*)(void* first, void* second, BSTR p1);
using TextMethod2 = void(KESTRAVA_STDCALL*)(void* first, void* second, BSTR p1, BSTR p2);

struct IDMInterfaceTable;
struct IHostedPlugInTable;

// The host's interface object as the plug-in sees it.
struct IDMInterface {
  const IDMInterfaceTable* table;
};

// The plug-in's interface object as the host sees it.
struct IHostedPlugIn {
  const IHostedPlugInTable* table;
};

struct IDMInterfaceTable {
  QueryInterfaceMethod QueryInterface;
  AddRefMethod AddRef;
  ReleaseMethod Release;
  // PerformAction(action, parameter) -> reply (null = empty).
  TextMethod2 PerformAction;
};

struct IHostedPlugInTable {
  QueryInterfaceMethod QueryInterface;
  AddRefMethod AddRef;
  ReleaseMethod Release;
  TextMethod IdentifierText;
  TextMethod ShortName;
  TextMethod VersionText;
  TextMethod1 DescriptionFor;  // (language name) -> description
  TextMethod MakerContact;
  TextMethod MakerHomePage;
  TextMethod LegalNotice;
  TextMethod RequiredHostVersion;
  HRESULT(KESTRAVA_STDCALL* AttachHost)(void* self, IDMInterface* host);
  HRESULT(KESTRAVA_STDCALL* OpenSettings)(void* self, BSTR parameter);
  HRESULT(KESTRAVA_STDCALL* PrepareUnload)(void* self);
  TextMethod2 HandleHostEvent;  // (event type, event data) -> always the empty text
};

// The host calls through these slots by index: one word each, in order.
static_assert(offsetof(IDMInterfaceTable, PerformAction) == 3 * sizeof(void*));
static_assert(offsetof(IHostedPlugInTable, IdentifierText) == 3 * sizeof(void*));
static_assert(offsetof(IHostedPlugInTable, AttachHost) == 11 * sizeof(void*));
static_assert(offsetof(IHostedPlugInTable, HandleHostEvent) == 14 * sizeof(void*));
static_assert(sizeof(IHostedPlugInTable) == 15 * sizeof(void*));

// Calls a text method of `object` in `order`: `result` is the caller's
// initialised variable, `args` the declared parameters.
template <typename Method, typename... Args>
void CallForText(Method method, void* object, BSTR* result, TextCallOrder order, Args... args) {
  if (order == TextCallOrder::kResultFirst) {
    method(result, object, args...);
  } else {
    method(object, result, args...);
  }
}

// A text call's two leading words, told apart.
struct ResolvedTextCall {
  void* object;
  BSTR* result;  // may be null: then nothing is answered
  TextCallOrder order;
};

// Tells which of the two leading words of a text call is the callee's
// object: `isObject(word)` says whether a word is one of the callee's live
// objects (compared by address, never read through). Nothing when neither
// is, or both are (no caller does that; the call must answer nothing).
template <typename IsObject>
std::optional<ResolvedTextCall> ResolveTextCall(void* first, void* second, IsObject&& isObject) {
  const bool firstIsObject = isObject(first);
  const bool secondIsObject = isObject(second);
  if (firstIsObject == secondIsObject) return std::nullopt;
  if (firstIsObject)
    return ResolvedTextCall{first, static_cast<BSTR*>(second), TextCallOrder::kObjectFirst};
  return ResolvedTextCall{second, static_cast<BSTR*>(first), TextCallOrder::kResultFirst};
}

// The plug-in library's single export: a plain function whose only
// parameter is the hidden result, where it stores a counted reference to a
// new plug-in object, or null when it cannot be created.
using RegisterPlugInFunc = void(KESTRAVA_STDCALL*)(IHostedPlugIn** plugIn);
inline constexpr const char* kRegisterPlugInSymbol = "RegisterPlugIn";

}  // namespace kestrava
