// SOCKS4/4A and SOCKS5 sockets: they run their handshake's state machine
// (ProxyHandshake.h) on the main thread inside HandleConnect and
// HandleReceive, send its requests and raise the events.
#include "toolkit/ICQLang.h"
#include "net/ICQSock.h"

namespace kestrava {

TSOCKSSocket::~TSOCKSSocket() { StopThread(); }
TSOCKS4Socket::~TSOCKS4Socket() { StopThread(); }
TSOCKS5Socket::~TSOCKS5Socket() { StopThread(); }

void TSOCKSSocket::FinishStep(const HandshakeStep& step, const std::uint8_t* data,
                              std::uint32_t len) {
  if (!RunHandshakeStep(step, true) || !step.Done()) return;
  EndHandshake();
  const auto alive = Alive();
  HandleConnect();
  if (alive.expired()) return;
  const auto used = static_cast<std::uint32_t>(step.used);
  DeliverRest(data + used, len - used);
}

// --- SOCKS4 ------------------------------------------------------------------

void TSOCKS4Socket::HandleConnect() {
  const auto alive = Alive();
  TEventSocket::HandleConnect();
  if (alive.expired() || ProxyReady) return;
  handshake_ = std::make_unique<Socks4Handshake>(HandshakeRequest());
  const HandshakeStep step = handshake_->Start();
  SentName = handshake_->SentName();
  ResultCode = 0;
  BeginHandshake();
  RunHandshakeStep(step, true);
}

void TSOCKS4Socket::HandleReceive() {
  if (ProxyReady || !handshake_) {
    TEventSocket::HandleReceive();
    return;
  }
  const HandshakeStep step = handshake_->Feed(RecvData, RecvLen);
  ResultCode = handshake_->ResultCode();
  FinishStep(step, RecvData, RecvLen);
}

// --- SOCKS5 ------------------------------------------------------------------

void TSOCKS5Socket::HandleConnect() {
  const auto alive = Alive();
  TEventSocket::HandleConnect();
  if (alive.expired() || ProxyReady) return;
  handshake_ = std::make_unique<Socks5Handshake>(HandshakeRequest());
  const HandshakeStep step = handshake_->Start();
  BeginHandshake();
  RunHandshakeStep(step, true);
}

void TSOCKS5Socket::HandleReceive() {
  if (ProxyReady || !handshake_) {
    TEventSocket::HandleReceive();
    return;
  }
  const HandshakeStep step = handshake_->Feed(RecvData, RecvLen);
  FinishStep(step, RecvData, RecvLen);
}

}  // namespace kestrava
