// GUIDs, HRESULT codes, IUnknown and counted wide strings (BSTR).
#include "platform/Com.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace kestrava {
namespace {

// Accepted forms are with or without braces, in either case; brace mismatch, wrong length, wrong
// separator, non-hex digit, other brackets and empty text are rejected, and every accepted text
// parses to IID_IUnknown.
TEST(GuidTest, ParsesAndFormats) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"{00000000-0000-0000-C000-000000000046}", true},
      {"00000000-0000-0000-c000-000000000046", true},    // no braces, lower case
      {"{00000000-0000-0000-C000-000000000046", false},  // one brace
      {"{00000000-0000-0000-C000-00000000004}", false},  // short
      {"{00000000-0000-0000-C000-0000000000467}", false},
      {"{00000000+0000-0000-C000-000000000046}", false},
      {"{0000000G-0000-0000-C000-000000000046}", false},
      {"(00000000-0000-0000-C000-000000000046)", false},
      {"", false},
  };
  for (const Case& c : cases) {
    GUID g{};
    EXPECT_EQ(ParseGuid(c.text, g), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(g, IID_IUnknown) << c.text;
    }
  }
  // A failed parse leaves the output GUID unchanged.
  GUID untouched = IID_IUnknown;
  EXPECT_FALSE(ParseGuid("nonsense", untouched));
  EXPECT_EQ(untouched, IID_IUnknown);

  // The expected text shows upper-case hex in braces, with Data4's first two bytes forming the
  // fourth group and the other six the fifth.
  const GUID g = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  EXPECT_EQ(GuidToString(g), "{12345678-9ABC-DEF0-0123-456789ABCDEF}");
  GUID back{};
  ASSERT_TRUE(ParseGuid(GuidToString(g), back));
  EXPECT_EQ(back, g);
}

TEST(HresultTest, CodesHaveTheirWindowsValues) {
  EXPECT_EQ(static_cast<std::uint32_t>(E_NOINTERFACE), 0x80004002u);
  EXPECT_EQ(static_cast<std::uint32_t>(E_FAIL), 0x80004005u);
  EXPECT_EQ(static_cast<std::uint32_t>(E_INVALIDARG), 0x80070057u);
  // S_FALSE counts as success, so Succeeded and Failed judge the kind of code, not whether it
  // equals S_OK.
  EXPECT_TRUE(Succeeded(S_OK));
  EXPECT_TRUE(Succeeded(S_FALSE));
  EXPECT_TRUE(Failed(E_UNEXPECTED));
  EXPECT_FALSE(Failed(S_FALSE));
}

// A minimal object: the shape every interface of the plug-in boundary has.
class Counted final : public IUnknown {
 public:
  // Holds a reference to the caller's counter, which Release bumps just before deletion so tests
  // can see that it happened.
  explicit Counted(int& destroyed) : destroyed_(destroyed) {}
  // A null out-pointer is refused without writing; an unknown iid clears *object; a match adds a
  // reference before handing out the pointer, so the caller owns one.
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid != IID_IUnknown) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<IUnknown*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  // Returns the local count after the decrement, so nothing reads the member once the object is
  // deleted.
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      ++destroyed_;
      delete this;
    }
    return left;
  }

 private:
  // A private destructor stops outside code from deleting or stack-allocating the object, leaving
  // Release as the only way to destroy it.
  ~Counted() = default;
  int& destroyed_;
  // Starts at 1 because the creator holds the first reference without calling AddRef.
  ULONG refs_ = 1;
};

// Count trace: new gives 1, the matching QueryInterface 2, the first Release 1, and the last
// Release 0, which deletes the object.
TEST(IUnknownTest, ReferenceCountingThroughTheInterface) {
  int destroyed = 0;
  IUnknown* object = new Counted(destroyed);
  void* again = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IUnknown, &again), S_OK);
  EXPECT_EQ(again, object);
  const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // Preset to a non-null value so the test can see E_NOINTERFACE clear it.
  void* none = &again;
  EXPECT_EQ(object->QueryInterface(other, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(static_cast<IUnknown*>(again)->Release(), 1u);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(BstrTest, CountedZeroTerminatedWithEmbeddedZeros) {
  const char16_t text[] = {u'a', 0, u'Ж', u'€'};
  BSTR b = SysAllocStringLen(text, 4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 4u);
  EXPECT_EQ(std::memcmp(b, text, sizeof text), 0);
  EXPECT_EQ(b[4], 0) << "terminating zero";
  std::uint32_t prefix = 0;
  // The 4 bytes just before the returned pointer hold the length in bytes: 4 units of 2 bytes each
  // give 8.
  std::memcpy(&prefix, reinterpret_cast<const unsigned char*>(b) - 4, 4);
  EXPECT_EQ(prefix, 8u) << "the prefix holds the length in bytes";
  EXPECT_EQ(BstrToU16(b), std::u16string(text, 4));
  SysFreeString(b);

  // A null source with a length gives a block of that many zero units.
  BSTR zeroed = SysAllocStringLen(nullptr, 3);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(BstrToU16(zeroed), std::u16string(3, u'\0'));
  SysFreeString(zeroed);

  // An empty text gives a real block with length 0 and a terminating zero, not a null pointer.
  BSTR empty = BstrFromU16(u"");
  ASSERT_NE(empty, nullptr) << "an empty text is a real block";
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], 0);
  SysFreeString(empty);

  BSTR copy = SysAllocString(u"Привет");
  EXPECT_EQ(BstrToU16(copy), u"Привет");
  SysFreeString(copy);
}

TEST(BstrTest, NullIsTheEmptyTextAndOversizedLengthsFail) {
  // A null BSTR reads as empty text for length and conversion, while SysAllocString of null
  // returns null.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(BstrToU16(nullptr), u"");
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);  // allowed
  // Twice 0x80000000 is 2^32, one more than the 32-bit byte-count prefix can hold, so these
  // lengths are refused with null.
  EXPECT_EQ(SysAllocStringLen(nullptr, std::numeric_limits<std::uint32_t>::max()), nullptr);
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
}

}  // namespace
}  // namespace kestrava
