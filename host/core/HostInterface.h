// The host's IDMInterface object: what a plug-in gets in AttachHost
// (Interface()). Every PerformAction goes to the download engine; failures
// never cross back into the plug-in (they give the empty reply). Like the
// Windows host, it takes the result pointer of PerformAction first.
//
// Reference-counted: created with one reference, owned by HostApp, and by
// each plug-in that AddRefs it. The engine pointer is cleared (Detach) before
// the engine goes away, after which actions answer empty.
// Thread: the main thread only.
#pragma once

#include "plugin/HostInterfaceObject.h"

#include <QString>

#include <atomic>
#include <functional>

namespace kestrava::host {

class HostInterface final : public HostInterfaceObject {
 public:
  using Handler = std::function<QString(const QString& action, const QString& parameter)>;

  // A new object with one reference, held by the caller.
  static HostInterface* Create(Handler handler);

  ULONG AddRef() override;
  ULONG Release() override;

  // No more actions reach the handler.
  void Detach() { handler_ = nullptr; }
  ULONG References() const { return refs_.load(); }

 private:
  explicit HostInterface(Handler handler) : handler_(std::move(handler)) {}
  ~HostInterface() override = default;

  std::u16string PerformAction(BSTR action, BSTR parameter) override;

  std::atomic<ULONG> refs_{1};
  Handler handler_;
};

// BSTR <-> QString at the plug-in boundary.
QString QStringFromBstr(BSTR text);
BSTR BstrFromQString(const QString& text);

}  // namespace kestrava::host
