#include "plugin/HostPort.h"

#include "platform/CodePage.h"
#include "platform/Com.h"

namespace kestrava {

HostPort::HostPort(IDMInterface* host) : host_(host) {
  if (host_ != nullptr) host_->AddRef();
}

HostPort::~HostPort() {
  if (host_ != nullptr) host_->Release();
}

std::string HostPort::PerformAction(std::string_view action, std::string_view parameter) {
  if (host_ == nullptr) return {};
  const UniqueBstr a(BstrFromU16(SystemAnsiToUtf16(action)));
  const UniqueBstr p(BstrFromU16(SystemAnsiToUtf16(parameter)));
  UniqueBstr reply;
  if (Failed(host_->PerformAction(a.Get(), p.Get(), reply.Out()))) return {};
  return Utf16ToSystemAnsi(BstrToU16(reply.Get()));
}

}  // namespace kestrava
