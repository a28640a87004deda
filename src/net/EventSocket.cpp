// TProxySocket's thread body (local resolution of the destination) and
// TEventSocket's notifications turned into events.
#include "toolkit/ICQLang.h"
#include "net/ICQSock.h"

namespace kestrava {

TProxySocket::~TProxySocket() { StopThread(); }

void TProxySocket::RunThread() {
  // A failed lookup leaves all ones; the handshake then carries that address.
  if (!ProxyResolve) DestIP.store(ResolveHost(DestHost));
  if (Terminated()) return;
  TCustomSocket::RunThread();
}

ProxyRequest TProxySocket::HandshakeRequest() const {
  ProxyRequest r;
  r.destHost = DestHost;
  r.destPort = DestPort;
  r.destIP = DestIP.load();
  r.user = ProxyUserID;
  r.pass = ProxyPass;
  r.auth = ProxyAuth;
  r.resolve = ProxyResolve;
  return r;
}

TEventSocket::~TEventSocket() { StopThread(); }

void TEventSocket::HandleError() {
  Disconnect();
  const std::string text = ErrorMsg;
  RaiseEvent(OnError, this, SilentSeconds > 0 ? ERR_CONNTIMEOUT : ERR_SOCKET, text);
}

void TEventSocket::HandleConnect() {
  if (ProxyReady || reportTcpConnect_) RaiseEvent(OnConnect, this);
}

void TEventSocket::HandleConnectError() {
  Disconnect();
  RaiseEvent(OnConnectError, this);
}

void TEventSocket::HandleDisconnect() {
  Disconnect();
  RaiseEvent(OnDisconnect, this);
}

void TEventSocket::HandleReceive() {
  if (ProxyReady) RaiseEvent(OnReceive, this, RecvData, RecvLen);
}

void TEventSocket::HandleDataSent() { RaiseEvent(OnDataSent, this); }

void TEventSocket::BeginHandshake() { SetInputDeadline(HandshakeTimeoutMs); }

bool TEventSocket::RunHandshakeStep(const HandshakeStep& step, bool asConnectError) {
  for (const std::vector<std::uint8_t>& block : step.send) {
    SendData(block.data(), static_cast<std::uint32_t>(block.size()));
  }
  if (!step.Failed()) return true;
  ClearInputDeadline();
  ErrorMsg = ErrorText(ErrorLanguage, step.error) + step.detail;
  if (asConnectError) {
    HandleConnectError();
  } else {
    HandleError();
  }
  return false;
}

void TEventSocket::EndHandshake() {
  ProxyReady = true;
  ClearInputDeadline();
}

void TEventSocket::HandleInputDeadline() {
  if (ProxyReady) return;
  RecordFailure(ERRCODE_TIMEOUT);
  HandleConnectError();
}

void TEventSocket::DeliverRest(const std::uint8_t* data, std::uint32_t len) {
  // A handler of the event just raised may have disconnected the socket or
  // released it (a stop request): the bytes behind the reply are then dropped
  // like everything else after a stop.
  if (len == 0 || !Active || Terminated()) return;
  RecvData = data;
  RecvLen = len;
  HandleReceive();
}

}  // namespace kestrava
