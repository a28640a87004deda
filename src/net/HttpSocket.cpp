// THTTPSSocket (CONNECT tunnel) and THTTPSocket (one HTTP exchange through a
// web proxy): they run the state machines of ProxyHandshake.h on the main
// thread and raise the events.
#include "toolkit/ICQLang.h"
#include "net/ICQSock.h"

namespace kestrava {

// --- THTTPSSocket ------------------------------------------------------------

THTTPSSocket::THTTPSSocket() = default;
THTTPSSocket::~THTTPSSocket() { StopThread(); }

void THTTPSSocket::HandleConnect() {
  const auto alive = Alive();
  TEventSocket::HandleConnect();
  if (alive.expired() || ProxyReady) return;
  handshake_ = std::make_unique<HttpConnectHandshake>(HandshakeRequest());
  const HandshakeStep step = handshake_->Start();
  if (!step.Failed()) BeginHandshake();
  RunHandshakeStep(step, true);
}

void THTTPSSocket::HandleReceive() {
  if (ProxyReady || !handshake_) {
    TEventSocket::HandleReceive();
    return;
  }
  const std::uint8_t* data = RecvData;
  const std::uint32_t len = RecvLen;
  const HandshakeStep step = handshake_->Feed(data, len);
  // A refusing or overflowing proxy is an error of the connection.
  if (!RunHandshakeStep(step, false) || !step.Done()) return;
  EndHandshake();
  const auto used = static_cast<std::uint32_t>(step.used);
  DeliverRest(data + used, len - used);
}

// --- THTTPSocket -------------------------------------------------------------

THTTPSocket::THTTPSocket() { reportTcpConnect_ = true; }
THTTPSocket::~THTTPSocket() { StopThread(); }

void THTTPSocket::HandleConnect() {
  const auto alive = Alive();
  TEventSocket::HandleConnect();  // OnConnect at once: the owner sends its request
  if (alive.expired()) return;
  reply_ = HttpReplyGatherer();
}

void THTTPSocket::HandleReceive() {
  if (ProxyReady) {
    TEventSocket::HandleReceive();
    return;
  }
  const HandshakeStep step = reply_.Feed(RecvData, RecvLen);
  if (!RunHandshakeStep(step, false) || !step.Done()) return;
  // Bytes after the body are not part of this exchange.
  ProxyReady = true;
  RecvData = reply_.Body().data();
  RecvLen = static_cast<std::uint32_t>(reply_.Body().size());
  HandleReceive();
}

}  // namespace kestrava
