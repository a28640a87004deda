// The manager's listening, peer table, session bookkeeping and idle sweep.
#include "direct/DirectManager.h"

#include <algorithm>
#include <string>
#include <utility>

#include "net/ICQSock.h"
#include "net/ThreadTimer.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/MainThread.h"

namespace kestrava {

TicqDCM::TicqDCM(std::uint32_t ownUIN, TPortRange ports) : ownUIN_(ownUIN) {
  ownEntry_.UIN = ownUIN_;
  ownEntry_.ExternalIP = LocalAddress();
  ownEntry_.InternalIP = ownEntry_.ExternalIP;
  ownEntry_.LastActivity = TickCount();

  server_ = std::make_unique<TSrvSocket>();
  timer_ = std::make_unique<TTHreadTimer>();
  timer_->SetInterval(kDcSweepIntervalMs);
  timer_->SetOnTimer([this](TObject*) { SweepIdle(); });
  server_->OnClientConnect = [this](TObject*, std::unique_ptr<TMySocket> socket) {
    AcceptSession(std::move(socket));
  };
  server_->OnAdmit = [this](TObject*, std::uint32_t remote) { return Admit(remote); };
  // The listening socket itself takes the first port of the range it can
  // have, so the port announced to the server and to peers is always the
  // one listened on, and two clients on one machine get a port each.
  server_->ListenInRange(ports);
  listenPort_ = server_->Listening ? server_->Port : 0;
  ownEntry_.Port = listenPort_;
  if (!server_->Listening) {
    // Without a port this login has no direct connections: port 0 is
    // announced, and peers reach the client through the server only.
    LogDiagnostic("no port of " + std::to_string(ports.First) + ".." + std::to_string(ports.Last) +
                  " could be listened on: direct connections are off for this login");
  }
}

TicqDCM::~TicqDCM() {
  timer_->SetEnabled(false);
  timer_->SetOnTimer(nullptr);
  timer_.reset();
  server_->OnClientConnect = nullptr;
  server_->OnAdmit = nullptr;
  server_->Stop();
  server_.reset();
  while (!peers_.empty()) RemovePeer(peers_.front()->UIN);
  while (!sessions_.empty()) {
    TicqBaseDC& s = *sessions_.back();
    s.MarkClosed();
    DetachSession(s);
  }
}

void TicqDCM::RaiseError(TObject* Sender, TErrorType ErrorType, const std::string& ErrorMsg) {
  if (OnError) OnError(Sender, ErrorType, ErrorMsg);
}

bool TicqDCM::Listening() const { return server_ && server_->Listening; }

bool TicqDCM::SweepRunning() const { return timer_ && timer_->Enabled(); }

void TicqDCM::UpdateSweepTimer() {
  if (timer_) timer_->SetEnabled(!sessions_.empty());
}

void TicqDCM::SetOwnCookie(std::uint32_t Cookie) {
  ownCookie_ = Cookie;
  hasOwnCookie_ = true;
}

std::size_t TicqDCM::WaitingCount() const {
  return static_cast<std::size_t>(
      std::count_if(sessions_.begin(), sessions_.end(),
                    [](const std::unique_ptr<TicqBaseDC>& s) { return !s->Verified(); }));
}

bool TicqDCM::Admit(std::uint32_t remoteAddress) const {
  std::size_t waiting = 0;
  std::size_t fromAddress = 0;
  for (const auto& s : sessions_) {
    if (s->Verified()) continue;
    ++waiting;
    if (s->RemoteAddress() == remoteAddress) ++fromAddress;
  }
  return waiting < kDcMaxWaiting && fromAddress < kDcMaxWaitingPerAddress;
}

void TicqDCM::AcceptSession(std::unique_ptr<TMySocket> socket) {
  if (!socket) return;
  auto session = std::make_unique<TicqDCnormal>(*this, std::move(socket), true, ownUIN_, 0);
  session->OnError = [this](TObject* Sender, TErrorType ErrorType, const std::string& ErrorMsg) {
    RaiseError(Sender, ErrorType, ErrorMsg);
  };
  session->OnPeerPacketDump = [this](TObject* Sender, const std::uint8_t* Buffer,
                                     std::uint32_t BufLen, bool Incoming, std::uint32_t UIN) {
    if (OnPeerPacketDump) OnPeerPacketDump(Sender, Buffer, BufLen, Incoming, UIN);
  };
  session->OnPacket = [this](TMySocket* Socket, std::uint32_t UIN, TPacketBuffer& Packet,
                             std::uint32_t Length) {
    if (OnPeerPacket) OnPeerPacket(Socket, UIN, Packet, Length);
  };
  sessions_.push_back(std::move(session));
  UpdateSweepTimer();
}

void TicqDCM::AddOrUpdatePeer(std::uint32_t UIN, std::uint32_t Cookie, std::uint32_t ExternalIP,
                              std::uint32_t InternalIP, std::uint16_t Port) {
  // Nobody can be reached without an address and a port; an all-zero block
  // often comes just before the real one and must not undo it. (A cookie of
  // 0 is what widely used clients announce: they present ours instead.)
  if (Port == 0 || (ExternalIP == 0 && InternalIP == 0)) return;
  if (PeerEntry* e = FindPeer(UIN)) {
    e->Cookie = Cookie;
    e->ExternalIP = ExternalIP;
    e->InternalIP = InternalIP;
    e->Port = Port;
    e->Ready = false;
    for (std::size_t i = e->Slots.size(); i-- > 0;) CloseSession(e->Slots[i]);
    return;
  }
  auto e = std::make_unique<PeerEntry>();
  e->UIN = UIN;
  e->Cookie = Cookie;
  e->ExternalIP = ExternalIP;
  e->InternalIP = InternalIP;
  e->Port = Port;
  peers_.push_back(std::move(e));
}

bool TicqDCM::SendToPeer(std::uint32_t UIN, TPacketBuffer& Packet) {
  PeerEntry* e = FindPeer(UIN);
  if (e == nullptr || !e->Ready || e->Slots[0] == nullptr) return false;
  TicqBaseDC& s = *e->Slots[0];
  TicqBaseDC::BusyScope busy(s);
  s.SendPacket(Packet);
  return true;
}

void TicqDCM::AckFileRequest(std::uint32_t UIN, std::uint16_t /*Value1*/,
                             std::uint16_t /*Value2*/) {
  // File requests would be answered on the contact's third slot; no session
  // of this system ever sits there.
  PeerEntry* e = FindPeer(UIN);
  if (e == nullptr || e->Slots[2] == nullptr) return;
}

void TicqDCM::RemovePeer(std::uint32_t UIN) {
  std::size_t index = 0;
  PeerEntry* e = FindPeer(UIN, &index);
  if (e == nullptr) return;
  for (std::size_t i = e->Slots.size(); i-- > 0;) CloseSession(e->Slots[i]);
  peers_.erase(peers_.begin() + static_cast<std::ptrdiff_t>(index));
}

PeerEntry* TicqDCM::FindPeer(std::uint32_t UIN, std::size_t* index) {
  for (std::size_t i = 0; i < peers_.size(); ++i) {
    if (peers_[i]->UIN == UIN) {
      if (index != nullptr) *index = i;
      return peers_[i].get();
    }
  }
  return nullptr;
}

void TicqDCM::CloseSession(TicqBaseDC*& Slot) {
  TicqBaseDC* s = Slot;
  if (s == nullptr) return;
  Slot = nullptr;
  s->MarkClosed();
  DetachSession(*s);
}

void TicqDCM::SweepIdle() {
  const std::uint32_t now = TickCount();
  for (std::size_t i = 0; i < peers_.size(); ++i) {
    PeerEntry& e = *peers_[i];
    if (e.Slots[0] != nullptr && now - e.LastActivity > kDcIdleLimitMs) CloseSession(e.Slots[0]);
  }
  // A connection whose peer has not introduced itself is in no contact's
  // slot and holds a socket and a thread: it gets a short time from its
  // acceptance, however busy it keeps the line.
  for (std::size_t i = 0; i < sessions_.size();) {
    TicqBaseDC& s = *sessions_[i];
    if (!s.Verified() && now - s.acceptedAt_ > kDcIntroductionLimitMs) {
      s.MarkClosed();
      DetachSession(s);
      continue;
    }
    ++i;
  }
}

void TicqDCM::BindSession(TicqBaseDC& session, PeerEntry& entry) {
  if (entry.Slots[0] != nullptr && entry.Slots[0] != &session) CloseSession(entry.Slots[0]);
  entry.Slots[0] = &session;
  // Ready describes the session in the first slot, which has not finished
  // its handshake yet.
  entry.Ready = false;
  entry.LastActivity = TickCount();
  session.entry_ = &entry;
  session.provisional_.reset();
}

void TicqDCM::DetachSession(TicqBaseDC& session) {
  PeerEntry* e = session.entry_;
  if (e != session.provisional_.get()) {
    for (std::size_t i = 0; i < e->Slots.size(); ++i) {
      if (e->Slots[i] == &session) {
        e->Slots[i] = nullptr;
        if (i == 0) e->Ready = false;
      }
    }
  }
  auto it = std::find_if(sessions_.begin(), sessions_.end(),
                         [&](const std::unique_ptr<TicqBaseDC>& p) { return p.get() == &session; });
  if (it == sessions_.end()) return;
  std::unique_ptr<TicqBaseDC> owned = std::move(*it);
  sessions_.erase(it);
  UpdateSweepTimer();
  Dispose(std::move(owned));
}

void TicqDCM::Dispose(std::unique_ptr<TicqBaseDC> session) {
  if (session->busy_ == 0) return;  // destroyed here, outside any of its calls
  // Inside one of its socket's notifications or a call of the client: the
  // socket's thread may be waiting for that call, so the session (and its
  // socket) go once it has returned.
  std::shared_ptr<TicqBaseDC> later(session.release());
  if (!PostToMainThread([later] {})) {
    // No main thread left to run it (the application is ending): leaving
    // the session to the process's end is safer than destroying a socket
    // from inside its own notification.
    static_cast<void>(new std::shared_ptr<TicqBaseDC>(later));
  }
}

}  // namespace kestrava
