// The client's side of the direct-connection wiring: making and releasing
// the manager through the factory the client was made with.
#include "icq/client/DirectWiring.h"

#include "icq/client/ICQClient.h"

namespace kestrava {

void TICQClient::CreateDirectManager() {
  if (directFactory_) direct_ = directFactory_(*this);
}

void TICQClient::ReleaseDirectManager() { direct_.reset(); }

}  // namespace kestrava
