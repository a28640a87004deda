#include "plugin/HostPort.h"

#include "platform/CodePage.h"
#include "platform/Com.h"

namespace kestrava {

HostPort::HostPort(IDMInterface* host, const TextCallOrder* order)
    : host_(host), order_(order != nullptr ? order : &ownOrder_) {
  if (host_ != nullptr) host_->table->AddRef(host_);
}

HostPort::~HostPort() {
  if (host_ != nullptr) host_->table->Release(host_);
}

std::string HostPort::PerformAction(std::string_view action, std::string_view parameter) {
  if (host_ == nullptr) return {};
  const UniqueBstr a(BstrFromU16(SystemAnsiToUtf16(action)));
  const UniqueBstr p(BstrFromU16(SystemAnsiToUtf16(parameter)));
  // Whatever the host stored in the variable is its answer; what its return
  // register holds means nothing.
  UniqueBstr reply;
  CallForText(host_->table->PerformAction, host_, reply.Out(), *order_, a.Get(), p.Get());
  return Utf16ToSystemAnsi(BstrToU16(reply.Get()));
}

}  // namespace kestrava
