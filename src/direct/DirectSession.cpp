// Session framing, sending and dropping. The peer handshake is in
// DirectHandshake.cpp.
#include "direct/DirectSession.h"

#include <cstring>
#include <utility>

#include "direct/DirectManager.h"
#include "net/ICQSock.h"
#include "platform/Clock.h"

namespace kestrava {

TicqBaseDC::TicqBaseDC(TicqDCM& manager, std::unique_ptr<TMySocket> socket, bool incoming,
                       std::uint32_t ownUIN, std::uint32_t remoteUIN)
    : manager_(manager),
      socket_(std::move(socket)),
      incoming_(incoming),
      ownUIN_(ownUIN),
      remoteUIN_(remoteUIN),
      provisional_(std::make_unique<PeerEntry>()),
      entry_(provisional_.get()) {
  entry_->LastActivity = TickCount();
  acceptedAt_ = entry_->LastActivity;
  remoteAddress_ = socket_->RemoteAddress;
  // The handlers stay installed for the socket's whole life (the session
  // owns the socket); a dropped session ignores them. Clearing a handler
  // from inside its own call would destroy the running callable.
  socket_->OnReceive = [this](TObject*, int, const std::uint8_t* Buffer, std::uint32_t BufLen) {
    Receive(Buffer, BufLen);
  };
  socket_->OnDisconnect = [this](TObject* Sender) {
    if (dropped_) return;
    BusyScope busy(*this);
    DropSession(Sender);
  };
  socket_->OnConnectError = [this](TObject*) {
    if (dropped_) return;
    BusyScope busy(*this);
    DropSession(this);
  };
  // An accepted session has nothing to do on connect, and a socket error
  // closes the socket without a report; the manager closes the session.
  socket_->OnConnect = nullptr;
  socket_->OnError = nullptr;
}

TicqBaseDC::~TicqBaseDC() {
  // The socket goes with the session; its destruction stops its thread.
  socket_.reset();
}

void TicqBaseDC::RaiseError(TObject* Sender, TErrorType ErrorType, const std::string& ErrorMsg) {
  if (OnError) OnError(Sender, ErrorType, ErrorMsg);
}

void TicqBaseDC::Connect() {}
void TicqBaseDC::Disconnect() {}

bool TicqBaseDC::SendPacket(TPacketBuffer& Packet) {
  if (dropped_) return false;
  if (!socket_->Connected()) {
    BusyScope busy(*this);
    DropSession(this);
    return false;
  }
  const std::uint16_t len = Packet.Cursor;
  const std::uint8_t prefix[2] = {static_cast<std::uint8_t>(len & 0xFF),
                                  static_cast<std::uint8_t>(len >> 8)};
  socket_->SendData(prefix, 2);
  socket_->SendData(Packet.Data, len);
  entry_->LastActivity = TickCount();
  if (OnPeerPacketDump) {
    sendDump_[0] = prefix[0];
    sendDump_[1] = prefix[1];
    std::memcpy(sendDump_ + 2, Packet.Data, len);
    BusyScope busy(*this);
    OnPeerPacketDump(this, sendDump_, static_cast<std::uint32_t>(len) + 2, false, remoteUIN_);
  }
  return true;
}

void TicqBaseDC::Receive(const std::uint8_t* Buffer, std::uint32_t BufLen) {
  if (dropped_) return;
  BusyScope busy(*this);
  entry_->LastActivity = TickCount();
  for (std::uint32_t i = 0; i < BufLen; ++i) {
    // RecvCount stays below the record's size: a frame that would not fit
    // is refused as soon as its length is known.
    RecvPacket.Data[RecvCount] = Buffer[i];
    ++RecvCount;
    if (RecvCount == 2) {
      Expected = static_cast<std::uint32_t>(RecvPacket.Data[0]) |
                 (static_cast<std::uint32_t>(RecvPacket.Data[1]) << 8);
      if (Expected > kDcMaxFrameBody) {
        RaiseError(this, ERR_INTERNAL, kDcTextBufferOverrun);
        DropSession(this);
        return;
      }
    }
    if (RecvCount >= 2 && RecvCount == Expected + 2) {
      CompleteFrame();
      if (dropped_) return;
    }
  }
}

void TicqBaseDC::CompleteFrame() {
  // A frame without a kind byte reads as kind 0, never as a leftover of the
  // previous frame.
  if (RecvCount < 3) RecvPacket.Data[2] = 0;
  RecvPacket.Cursor = 0;
  Expected = 0;
  const std::uint32_t count = RecvCount;
  const bool consumed = HandlePacket(RecvPacket, count);
  if (dropped_) return;
  if (!consumed && OnPacket) {
    OnPacket(socket_.get(), entry_->UIN, RecvPacket, RecvPacket.Cursor);
    if (dropped_) return;
  }
  RecvCount = 0;
}

void TicqBaseDC::DropSession(const void* /*Sender*/) {
  if (dropped_) return;
  // Whatever the sender (the socket reporting its close, or the session
  // itself), the socket is closed and the session leaves the manager.
  MarkClosed();
  manager_.DetachSession(*this);
}

void TicqBaseDC::MarkClosed() {
  dropped_ = true;
  if (socket_->Connected()) socket_->Disconnect();
}

TicqDCnormal::TicqDCnormal(TicqDCM& manager, std::unique_ptr<TMySocket> socket, bool incoming,
                           std::uint32_t ownUIN, std::uint32_t remoteUIN)
    : TicqBaseDC(manager, std::move(socket), incoming, ownUIN, remoteUIN) {}

void TicqDCnormal::Connect() {}
void TicqDCnormal::Disconnect() {}

bool TicqDCnormal::HandlePacket(TPacketBuffer& Packet, std::uint32_t Count) {
  if (TicqBaseDC::HandlePacket(Packet, Count)) return true;
  const std::uint16_t saved = Packet.Cursor;
  BufGetLE(Packet, 2);
  const std::uint32_t kind = BufGetLE(Packet, 1);
  if (kind == 2) {
    // Message packets are only taken from a peer that has proved who it is;
    // anything else could pass itself off as a contact.
    if (!Verified()) {
      Packet.Cursor = saved;
      return true;
    }
    Packet.Cursor = static_cast<std::uint16_t>(Count);
  }
  return false;
}

}  // namespace kestrava
