// kestrava-host --demo; see Demo.h.
#include "host/demo/Demo.h"

namespace kestrava::host {

struct Demo::Impl {};

Demo::Demo() : impl_(std::make_unique<Impl>()) {}
Demo::~Demo() = default;

bool Demo::Prepare(HostConfig&, QString* error) {
  if (error) *error = QStringLiteral("the demo is not available in this build");
  return false;
}

void Demo::Run(HostApp&) {}
void Demo::Finish() {}

}  // namespace kestrava::host
