// BSTRs from and to std::u16string on Windows, where OLECHAR is wchar_t
// (16 bits, the same units as char16_t).
#include <limits>

#include "platform/Com.h"

namespace kestrava {

static_assert(sizeof(OLECHAR) == sizeof(char16_t));

BSTR BstrFromU16(std::u16string_view text) {
  if (text.size() > std::numeric_limits<UINT>::max() / 2) return nullptr;
  return ::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                             static_cast<UINT>(text.size()));
}

std::u16string BstrToU16(BSTR text) {
  if (text == nullptr) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(text), ::SysStringLen(text));
}

}  // namespace kestrava
