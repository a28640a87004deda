// Direct connections for the ICQ client: the manager the client owns while
// it signs on and is signed on, seen by the client through its
// IDirectConnections interface. A client made with the factory
// MakeDirectConnections has every sign-on create a TDirectControl for the
// client's UIN and port range and connect its events to the client:
//   - session failures -> the client's error relay (OnError, LastErrorText);
//   - the raw trace of peer packets -> OnPktDirectParse;
//   - refused incoming connections -> OnDirectRefused;
//   - peer packets -> read as messages, away-message requests, plug-in
//     messages and acknowledgements, raising the client's events
//     (OnMessageRecv, OnURLRecv, OnContactListRecv, OnContactListRequest,
//     OnFTRequest, OnDirectPacketAck) and answering the peer through the
//     manager's SendToPeer;
//   - the manager's file-transfer events -> OnFTInit, OnFTStart,
//     OnFTFileData, OnSendFileStart, OnSendFileData (no session raises them).
//
// Owner: the client owns the TDirectClientLink it gets from the factory.
// Thread: the main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "direct/DirectManager.h"
#include "icq/client/DirectWiring.h"

namespace kestrava {

class TICQClient;

class TDirectClientLink : public IDirectConnections {
 public:
  explicit TDirectClientLink(TICQClient& client);
  ~TDirectClientLink() override;
  TDirectClientLink(const TDirectClientLink&) = delete;
  TDirectClientLink& operator=(const TDirectClientLink&) = delete;

  std::uint16_t ListenPort() const override;
  void AddOrUpdatePeer(std::uint32_t uin, std::uint32_t cookie, std::uint32_t externalIp,
                       std::uint32_t internalIp, std::uint16_t port) override;
  void RemovePeer(std::uint32_t uin) override;
  void SetOwnCookie(std::uint32_t cookie) override;

  TDirectControl& Manager() { return *manager_; }

 private:
  void HandlePeerPacket(std::uint32_t uin, TPacketBuffer& packet, std::uint32_t length);

  TICQClient& client_;
  std::unique_ptr<TDirectControl> manager_;
};

// The factory the client calls at sign-on (give it to TICQClient's
// constructor).
std::unique_ptr<IDirectConnections> MakeDirectConnections(TICQClient& client);

}  // namespace kestrava
