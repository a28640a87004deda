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

ULONG HostInterface::AddRef() { return ++refs_; }

ULONG HostInterface::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

std::u16string HostInterface::PerformAction(BSTR action, BSTR parameter) {
  try {
    const QString name = QStringFromBstr(action);
    QString answer;
    if (handler_) answer = handler_(name, QStringFromBstr(parameter));
    return answer.toStdU16String();
  } catch (const std::exception& e) {
    HostLog(QStringLiteral("an action failed: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    HostLog(QStringLiteral("an action failed"));
  }
  return {};
}

}  // namespace kestrava::host
