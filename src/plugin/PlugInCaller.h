// PlugInCaller: a host's handle on one plug-in object, calling each of its
// methods through the object's method table the way a host built by a given
// compiler does: text methods with the object and the result pointer in that
// compiler's order (result-first unless told otherwise), the others object
// first. It holds no reference of its own.
//
// Used by kestrava-host and by the tests' hosts. Thread: the host's main
// thread.
#pragma once

#include <string>

#include "plugin/DMPluginIntf.h"

namespace kestrava {

class PlugInCaller {
 public:
  PlugInCaller() = default;
  explicit PlugInCaller(IHostedPlugIn* plugIn, TextCallOrder order = TextCallOrder::kResultFirst)
      : plugIn_(plugIn), order_(order) {}

  IHostedPlugIn* Get() const { return plugIn_; }
  TextCallOrder Order() const { return order_; }
  explicit operator bool() const { return plugIn_ != nullptr; }

  HRESULT QueryInterface(const GUID& iid, void** object) const {
    return Table().QueryInterface(plugIn_, &iid, object);
  }
  ULONG AddRef() const { return Table().AddRef(plugIn_); }
  ULONG Release() const { return Table().Release(plugIn_); }

  // A text method into the caller's variable `result`, which holds null or a
  // text the plug-in frees when it stores its answer.
  void Text(TextMethod IHostedPlugInTable::*method, BSTR* result) const {
    CallForText(Table().*method, plugIn_, result, order_);
  }
  void DescriptionFor(BSTR languageName, BSTR* result) const {
    CallForText(Table().DescriptionFor, plugIn_, result, order_, languageName);
  }
  void HandleHostEvent(BSTR eventType, BSTR eventData, BSTR* result) const {
    CallForText(Table().HandleHostEvent, plugIn_, result, order_, eventType, eventData);
  }
  HRESULT AttachHost(IDMInterface* host) const { return Table().AttachHost(plugIn_, host); }
  HRESULT OpenSettings(BSTR parameter) const { return Table().OpenSettings(plugIn_, parameter); }
  HRESULT PrepareUnload() const { return Table().PrepareUnload(plugIn_); }

  // One text method's answer as UTF-16, asked with a null variable.
  std::u16string Ask(TextMethod IHostedPlugInTable::*method) const {
    UniqueBstr result;
    Text(method, result.Out());
    return BstrToU16(result.Get());
  }

 private:
  const IHostedPlugInTable& Table() const { return *plugIn_->table; }

  IHostedPlugIn* plugIn_ = nullptr;
  TextCallOrder order_ = TextCallOrder::kResultFirst;
};

}  // namespace kestrava
