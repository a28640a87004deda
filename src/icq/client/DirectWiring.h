// The client's wiring point for direct peer connections. The
// direct-connection layer sits above the client, so the client knows its
// manager only through this interface, and whoever makes the client hands
// it a factory that makes one (TICQClient's constructor). Without a factory the client signs on as
// if DisableDirectConnections were true: no manager, status packets carry address 0, port 0 and
// cookie 0, contacts coming online are not registered.
//
// The factory is called at every sign-on (unless DisableDirectConnections);
// it builds a manager for the client's UIN and proxy settings and connects
// the manager's events to the client (TICQClient::DirectError and
// DirectPacketDump relay errors and traces; peer messages raise the client's
// public events). The client owns the manager it gets and destroys it at the
// next sign-on and with itself.
//
// Thread: the main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kestrava {

class TICQClient;

class IDirectConnections {
 public:
  virtual ~IDirectConnections() = default;
  // The port the manager listens on (0 when none was free).
  virtual std::uint16_t ListenPort() const = 0;
  // Records a contact's direct-connection data from its presence report.
  virtual void AddOrUpdatePeer(std::uint32_t uin, std::uint32_t cookie, std::uint32_t externalIp,
                               std::uint32_t internalIp, std::uint16_t port) = 0;
  // Forgets a contact that left the contact list; its sessions end.
  virtual void RemovePeer(std::uint32_t uin) = 0;
  // The direct-connection cookie this client announced in its login status
  // (drawn at login completion). Peers that learnt it from the server may
  // present it in their introduction.
  virtual void SetOwnCookie(std::uint32_t cookie) = 0;
};

using TDirectManagerFactory =
    std::function<std::unique_ptr<IDirectConnections>(TICQClient& client)>;

}  // namespace kestrava
