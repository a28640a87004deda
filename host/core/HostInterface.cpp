// IDMInterface of the host; see HostInterface.h.
#include "host/core/HostInterface.h"

#include "host/core/HostLog.h"

#include <exception>

namespace kestrava::host {

QString QStringFromBstr(BSTR text) {
  const std::uint32_t length = SysStringLen(text);
  if (!text || length == 0) return {};
  return QString::fromUtf16(text, static_cast<qsizetype>(length));
}

BSTR BstrFromQString(const QString& text) {
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()),
                           static_cast<std::uint32_t>(text.size()));
}

HostInterface* HostInterface::Create(Handler handler) {
  return new HostInterface(std::move(handler));
}

HRESULT HostInterface::QueryInterface(const GUID& iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDMInterface) {
    *object = static_cast<IDMInterface*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG HostInterface::AddRef() { return ++refs_; }

ULONG HostInterface::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT HostInterface::PerformAction(BSTR action, BSTR parameter, BSTR* reply) {
  if (reply) *reply = nullptr;
  try {
    const QString name = QStringFromBstr(action);
    QString answer;
    if (handler_) answer = handler_(name, QStringFromBstr(parameter));
    if (reply && !answer.isEmpty()) {
      *reply = BstrFromQString(answer);
      if (!*reply) return E_OUTOFMEMORY;
    }
    return S_OK;
  } catch (const std::exception& e) {
    HostLog(QStringLiteral("an action failed: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    HostLog(QStringLiteral("an action failed"));
  }
  return E_FAIL;
}

}  // namespace kestrava::host
