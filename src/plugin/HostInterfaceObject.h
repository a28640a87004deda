// HostInterfaceObject: the base of a host's IDMInterface object
// (kestrava-host's, and the tests' fake hosts). It fills the method table
// and passes each call on to the virtual methods below.
//
// PerformAction takes its two leading words in the one order the host was
// built with, as a real host does (result-first unless told otherwise). A
// call whose object word is not this object where that order puts it (a
// plug-in that laid the words out the other way round, or passed something
// else) touches neither word, answers nothing and is counted in
// MisplacedCalls(). A result variable that is not null on entry is freed
// first, as the host's compiler does, and counted in
// UnclearedResultVariables(): a plug-in asks with a null variable.
//
// Owner: the subclass (reference counting is the subclass's). Thread: the
// host's main thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/DMPluginIntf.h"

namespace kestrava {

class HostInterfaceObject {
 public:
  HostInterfaceObject(const HostInterfaceObject&) = delete;
  HostInterfaceObject& operator=(const HostInterfaceObject&) = delete;

  // The interface pointer a plug-in gets in AttachHost.
  IDMInterface* Interface() { return &face_; }
  TextCallOrder Order() const { return order_; }
  void SetOrder(TextCallOrder order) { order_ = order; }
  std::size_t MisplacedCalls() const { return misplaced_; }
  std::size_t UnclearedResultVariables() const { return uncleared_; }

  // IUnknown and IDMInterface give this object (with a new reference).
  virtual HRESULT QueryInterface(const GUID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDMInterface) {
      *object = Interface();
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  explicit HostInterfaceObject(TextCallOrder order = TextCallOrder::kResultFirst) : order_(order) {
    std::lock_guard lock(Live().mutex);
    Live().objects.push_back(this);
  }
  virtual ~HostInterfaceObject() {
    std::lock_guard lock(Live().mutex);
    auto& objects = Live().objects;
    objects.erase(std::remove(objects.begin(), objects.end(), this), objects.end());
  }

  // The host's answer to one action; empty is the empty text (null). Must
  // not throw; what it throws anyway is answered with the empty text.
  virtual std::u16string PerformAction(BSTR action, BSTR parameter) = 0;

 private:
  struct LiveObjects {
    std::mutex mutex;
    std::vector<HostInterfaceObject*> objects;
  };
  static LiveObjects& Live() {
    static LiveObjects live;
    return live;
  }
  static HostInterfaceObject* Find(const void* word) {
    std::lock_guard lock(Live().mutex);
    for (HostInterfaceObject* object : Live().objects) {
      if (object->Interface() == word) return object;
    }
    return nullptr;
  }
  static HostInterfaceObject* Self(void* self) { return Find(self); }

  static HRESULT KESTRAVA_STDCALL QueryInterfaceEntry(void* self, const GUID* iid, void** object) {
    HostInterfaceObject* host = Self(self);
    if (host == nullptr || iid == nullptr) return E_POINTER;
    return host->QueryInterface(*iid, object);
  }
  static ULONG KESTRAVA_STDCALL AddRefEntry(void* self) {
    HostInterfaceObject* host = Self(self);
    return host == nullptr ? 0 : host->AddRef();
  }
  static ULONG KESTRAVA_STDCALL ReleaseEntry(void* self) {
    HostInterfaceObject* host = Self(self);
    return host == nullptr ? 0 : host->Release();
  }
  static void KESTRAVA_STDCALL PerformActionEntry(void* first, void* second, BSTR action,
                                                  BSTR parameter) {
    const auto call = ResolveTextCall(first, second, [](void* w) { return Find(w) != nullptr; });
    if (!call) return;
    HostInterfaceObject* host = Find(call->object);
    if (call->order != host->order_) {
      ++host->misplaced_;
      return;
    }
    if (call->result == nullptr) return;
    if (*call->result != nullptr) {
      ++host->uncleared_;
      SysFreeString(*call->result);
      *call->result = nullptr;
    }
    try {
      const std::u16string answer = host->PerformAction(action, parameter);
      if (!answer.empty()) *call->result = BstrFromU16(answer);
    } catch (...) {
    }
  }

  static constexpr IDMInterfaceTable kTable = {&QueryInterfaceEntry, &AddRefEntry, &ReleaseEntry,
                                               &PerformActionEntry};

  IDMInterface face_{&kTable};
  TextCallOrder order_;
  std::size_t misplaced_ = 0;
  std::size_t uncleared_ = 0;
};

}  // namespace kestrava
