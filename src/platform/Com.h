// COM-style interface plumbing for the plug-in boundary: GUIDs, HRESULT codes,
// the IUnknown base and counted wide strings (BSTR).
//
// The host and the plug-in exchange interface pointers whose first three
// virtual methods are QueryInterface, AddRef and Release, and texts as BSTR:
// a UTF-16 string preceded by its byte length and followed by a zero unit.
// A null BSTR is the empty text. Embedded zero units are allowed.
//
// On Windows these are the system's own types (unknwn.h, oleaut32), so the
// host and the plug-in share one BSTR allocator; on Linux this file defines
// look-alikes with the same layout.
//
// Thread: any; BSTRs are plain heap blocks owned by whoever holds them.
#pragma once

#ifdef _WIN32
#include <cstdint>
#include <string>
#include <string_view>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

// The calling convention of COM methods and of the export: stdcall on x86
// (the callee pops its arguments), the one convention on x64.
#define KESTRAVA_STDCALL __stdcall

namespace kestrava {

// The system's own types and BSTR functions (oleaut32). S_OK, E_FAIL and the
// other codes are the system's macros.
using ::BSTR;
using ::GUID;
using ::HRESULT;
using ::IUnknown;
using ::OLECHAR;
using ::SysAllocString;
using ::SysAllocStringLen;
using ::SysFreeString;
using ::SysStringLen;
using ::ULONG;

inline constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
inline constexpr bool Failed(HRESULT hr) { return hr < 0; }

bool ParseGuid(std::string_view text, GUID& out);
std::string GuidToString(const GUID& g);

inline constexpr GUID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

#else  // !_WIN32
#include <cstdint>
#include <string>
#include <string_view>

#define KESTRAVA_STDCALL  // calling-convention macro; empty on Linux

namespace kestrava {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

inline constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
inline constexpr bool Failed(HRESULT hr) { return hr < 0; }

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];

  friend bool operator==(const GUID&, const GUID&) = default;
};

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional, hex digits
// in either case). Returns false and leaves `out` untouched on any other text.
bool ParseGuid(std::string_view text, GUID& out);
// Formats as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::string GuidToString(const GUID& g);

inline constexpr GUID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
 public:
  virtual HRESULT KESTRAVA_STDCALL QueryInterface(const GUID& iid, void** object) = 0;
  virtual ULONG KESTRAVA_STDCALL AddRef() = 0;
  virtual ULONG KESTRAVA_STDCALL Release() = 0;

 protected:
  // Objects are destroyed through Release, never through a pointer to the
  // interface.
  ~IUnknown() = default;
};

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

// Allocates a BSTR of `length` UTF-16 units copied from `text` (or left
// zeroed when `text` is null), with the terminating zero. Returns null when
// memory runs out or the length does not fit.
BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length);
// Allocates a copy of a zero-terminated string; null gives null.
BSTR SysAllocString(const OLECHAR* text);
// Frees a BSTR; null is allowed.
void SysFreeString(BSTR text);
// Length in UTF-16 units (embedded zeros counted); null gives 0.
std::uint32_t SysStringLen(BSTR text);

#endif  // _WIN32

// Convenience: a BSTR from / to a std::u16string.
BSTR BstrFromU16(std::u16string_view text);
std::u16string BstrToU16(BSTR text);

// The one owner of a BSTR: frees it with SysFreeString when it goes. Out()
// lends the address for a call that stores a new BSTR (what was held is
// freed first); Release() hands the BSTR on without freeing it.
class UniqueBstr {
 public:
  UniqueBstr() = default;
  explicit UniqueBstr(BSTR text) : text_(text) {}
  ~UniqueBstr() { SysFreeString(text_); }
  UniqueBstr(UniqueBstr&& other) noexcept : text_(other.Release()) {}
  UniqueBstr& operator=(UniqueBstr&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueBstr(const UniqueBstr&) = delete;
  UniqueBstr& operator=(const UniqueBstr&) = delete;

  BSTR Get() const { return text_; }
  BSTR* Out() {
    Reset();
    return &text_;
  }
  BSTR Release() {
    BSTR text = text_;
    text_ = nullptr;
    return text;
  }
  void Reset(BSTR text = nullptr) {
    if (text_ != text) SysFreeString(text_);
    text_ = text;
  }

 private:
  BSTR text_ = nullptr;
};

}  // namespace kestrava
