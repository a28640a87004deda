// The client's side of the direct-connection wiring: making and releasing
// the manager through the registered factory.
#include "icq/client/DirectWiring.h"

#include "icq/client/ICQClient.h"

namespace kestrava {

namespace {
TDirectManagerFactory& Factory() {
  static TDirectManagerFactory factory;
  return factory;
}
}  // namespace

void SetDirectManagerFactory(TDirectManagerFactory factory) { Factory() = std::move(factory); }

void TICQClient::CreateDirectManager() {
  if (Factory()) direct_ = Factory()(*this);
}

void TICQClient::ReleaseDirectManager() { direct_.reset(); }

}  // namespace kestrava
