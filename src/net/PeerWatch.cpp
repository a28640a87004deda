// What the operating system watches on a connection, learnt once per
// process from a socket made for the purpose.
#include "net/ICQSock.h"
#include "net/SocketIo.h"

namespace kestrava::net_os {

PeerWatch SystemPeerWatch() {
  static const PeerWatch watch = [] {
    PeerWatch found;
    const int fd = NewStreamSocket(false);
    if (fd < 0) return found;
    found = WatchPeer(fd);
    CloseSocket(fd);
    return found;
  }();
  return watch;
}

}  // namespace kestrava::net_os

namespace kestrava {

bool SystemGivesUpSilentPeers() {
  const net_os::PeerWatch watch = net_os::SystemPeerWatch();
  return watch.silentSeconds > 0 && watch.unackedBounded;
}

}  // namespace kestrava
