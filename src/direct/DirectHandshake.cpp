// Packets a session handles itself: the peer's introduction (kind 255) and
// the packet of kind 3 that ends the handshake.
#include <cstdint>
#include <string>

#include "direct/DirectManager.h"
#include "direct/DirectSession.h"
#include "toolkit/PeerPackets.h"

namespace kestrava {

namespace {

constexpr std::uint32_t kKindInit2 = 0x03;
constexpr std::uint32_t kKindPeerInit = 0xFF;
constexpr std::uint32_t kLowestSupportedVersion = 7;

// The fields of a peer init this side reads, in frame order.
struct PeerInitFields {
  std::uint32_t version = 0;
  std::uint32_t addressedUIN = 0;
  std::uint16_t port = 0;
  std::uint32_t peerUIN = 0;
  std::uint32_t connectionType = 0;
  std::uint16_t port2 = 0;
  std::uint32_t cookie = 0;
};

// Reads from just after the kind byte (offset 3). The caller has checked
// that the frame reaches past the cookie.
PeerInitFields ReadPeerInit(TPacketBuffer& p) {
  PeerInitFields f;
  f.version = BufGetLE(p, 2);
  BufGetLE(p, 2);  // length, not used
  f.addressedUIN = BufGetLE(p, 4);
  p.Cursor = static_cast<std::uint16_t>(p.Cursor + 2);
  f.port = static_cast<std::uint16_t>(BufGetLE(p, 4));
  f.peerUIN = BufGetLE(p, 4);
  BufGetLE(p, 4);  // external address, not used
  BufGetLE(p, 4);  // internal address, not used
  f.connectionType = BufGetLE(p, 1);
  f.port2 = static_cast<std::uint16_t>(BufGetLE(p, 4));
  f.cookie = BufGetBE(p, 4);
  return f;
}

}  // namespace

bool TicqBaseDC::HandlePacket(TPacketBuffer& Packet, std::uint32_t Count) {
  const std::uint16_t saved = Packet.Cursor;
  if (OnPeerPacketDump) {
    OnPeerPacketDump(this, Packet.Data, Count, true, entry_->UIN);
    if (dropped_) return true;
  }
  BufGetLE(Packet, 2);
  const std::uint32_t kind = BufGetLE(Packet, 1);
  if (kind == kKindInit2) {
    if (incoming_) {
      TPacketBuffer reply;
      BuildPeerInit2(reply, true);
      SendPacket(reply);
      if (dropped_) return true;
    }
    entry_->Ready = true;
    return true;
  }
  if (kind == kKindPeerInit && HandlePeerInit(Packet, Count)) return true;
  if (!dropped_) Packet.Cursor = saved;
  return dropped_;
}

// Whether an introduction's cookie (as read, most significant byte first)
// is one the peer may present: the cookie the server announced for the peer
// (what the peer's own presence carried), or the cookie this client
// announced, which widely used clients put into their init least significant
// byte first (announcing 0 as their own). An announced 0 is no cookie at
// all: anyone who knows the contact's number could present it.
bool TicqBaseDC::CookieAccepted(std::uint32_t cookie, const PeerEntry& contact) const {
  if (contact.Cookie != 0 && cookie == contact.Cookie) return true;
  const std::uint32_t leastFirst =
      (cookie >> 24) | ((cookie >> 8) & 0xFF00u) | ((cookie << 8) & 0xFF0000u) | (cookie << 24);
  return manager_.HasOwnCookie() && leastFirst == manager_.OwnCookie();
}

// The handshake on a peer init. Returns true when the packet was consumed
// (or the session ended because of it). Nothing is sent to a peer whose
// introduction fails: it learns nothing from a refusal but the close.
bool TicqBaseDC::HandlePeerInit(TPacketBuffer& Packet, std::uint32_t Count) {
  if (Count < kDcPeerInitMinFrame) {
    // Shorter than its fields: nothing of it can be trusted.
    RaiseError(this, ERR_INTERNAL, kDcTextPacketError);
    return dropped_;
  }
  const PeerInitFields f = ReadPeerInit(Packet);

  // Which contact the peer claims to be. A session that is already bound
  // keeps its contact (even one announced with UIN 0); a provisional one
  // looks the claim up among the contacts the server announced.
  PeerEntry* contact = entry_;
  std::uint32_t expectedUIN = remoteUIN_;
  const bool binding = incoming_ && entry_ == provisional_.get();
  if (binding) {
    contact = manager_.FindPeer(f.peerUIN);
    if (contact == nullptr) {
      manager_.ReportRefusal(*this, f.peerUIN,
                             "unknown contact (no presence with its direct-connection data)");
      DropSession(this);
      return true;
    }
    expectedUIN = f.peerUIN;
    // The session speaks for that UIN from here on (its packets show it);
    // the contact's slot is only taken once the checks have passed.
    remoteUIN_ = f.peerUIN;
  }

  if (f.version < kLowestSupportedVersion) {
    RaiseError(this, ERR_INTERNAL, kDcTextBadVersion);
    if (dropped_) return true;
  }
  const bool addressed = f.addressedUIN == ownUIN_ && f.peerUIN == expectedUIN;
  if (!addressed || f.port != f.port2 || !CookieAccepted(f.cookie, *contact)) {
    RaiseError(this, ERR_INTERNAL, kDcTextSecurity);
    if (dropped_) return true;
    manager_.ReportRefusal(*this, f.peerUIN,
                           !addressed          ? "wrong address (the UINs it names do not match)"
                           : f.port != f.port2 ? "wrong port (its two port fields differ)"
                                               : "wrong cookie");
    DropSession(this);
    return true;
  }
  if (f.connectionType != 1 && f.connectionType != 2 && f.connectionType != 4) {
    RaiseError(this, ERR_INTERNAL, kDcTextBadProxyType);
    if (dropped_) return true;
    manager_.ReportRefusal(*this, f.peerUIN,
                           "unsupported connection type " + std::to_string(f.connectionType));
    DropSession(this);
    return true;
  }

  TPacketBuffer ack;
  BuildPeerInitAck(ack);
  SendPacket(ack);
  if (dropped_) return true;

  // The peer has proved who it is: only now may it take the contact's slot
  // (and push out an earlier session there).
  if (binding) {
    manager_.BindSession(*this, *contact);
    if (dropped_) return true;
  }
  verified_ = true;

  // The answer carries the cookie the peer used, whichever of the two it was.
  const PeerEntry& own = manager_.OwnEntry();
  TPacketBuffer init;
  BuildPeerInit(init, f.cookie, f.peerUIN, 0, own.ExternalIP, own.InternalIP, manager_.ListenPort(),
                ownUIN_);
  SendPacket(init);
  return true;
}

}  // namespace kestrava
