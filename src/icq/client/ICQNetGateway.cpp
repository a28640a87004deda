// TICQNet: the HTTP gateway mode (proxy type P_HTTP). Data comes in through a
// chain of long-poll GET requests, frames go out in POST requests; each
// request has a THTTPSocket of its own.
#include <vector>

#include "icq/client/GatewayPackets.h"
#include "icq/client/ICQNet.h"
#include "toolkit/ICQLang.h"
#include "net/ICQSock.h"

namespace kestrava {

// Sends only the request line and headers, with the proxy's credentials; the caller writes the
// body afterwards, so `bodyLength` must equal the bytes it will send (0 for the GETs).
void TICQNet::GatewaySendRequest(SocketPtr socket, std::string_view method, const std::string& url,
                                 const std::string& host, std::size_t bodyLength) {
  const TProxySettings& proxy = Settings.Proxy;
  socket->SendStr(
      GatewayRequestText(method, url, host, bodyLength, proxy.Auth, proxy.UserID, proxy.Pass));
}

bool TICQNet::HandleGatewayBody(const std::uint8_t* body, std::size_t count) {
  // Taken before any packet is handled: a close packet, or anything else that releases or replaces
  // the main socket, bumps `mainGeneration_`, and the mismatch marks the socket this body came
  // from as no longer the link's.
  const std::uint32_t generation = mainGeneration_;
  bool mainKept = true;
  ParseGatewayBody(body, count,
                   [&](std::uint16_t type, const std::uint8_t* packet, std::size_t length) {
                     GatewayHandlePacket(type, packet, length);
                     mainKept = mainGeneration_ == generation;
                     // False once a packet's handling moved the generation on; SocketReceived then
                     // skips GatewayRenewMain.
                     return mainKept;
                   });
  return mainKept;
}

void TICQNet::GatewayHandlePacket(std::uint16_t type, const std::uint8_t* packet,
                                  std::size_t length) {
  switch (type) {
    case kGatewayHello: {
      GatewaySession s = DecodeGatewayHello(packet, length);
      // A new session numbers its POSTs afresh; GatewayFlush increments before use, so the first
      // POST carries seq=1.
      requestSeq_ = 0;
      sessionId_ = std::move(s.id);
      sessionHost_ = std::move(s.host);
      sessionPort_ = s.port;
      loginDataPending_ = true;
      // The login data goes first: when this POST socket connects, SocketConnected sets
      // `postReady_` and calls GatewayFlush, which sees `loginDataPending_`.
      GatewayRenewPost();
      break;
    }
    case kGatewayData: ReceiveBytes(packet + 12, length - 12); break;
    case kGatewayClose:
      // ReleaseSockets bumps `mainGeneration_` when a main socket exists, so HandleGatewayBody
      // returns false and no monitor request follows.
      ReleaseSockets();
      if (OnLinkError) OnLinkError(this, ERR_PROXY, ErrorText(ErrorLanguage, 2));
      if (OnLinkFailed) OnLinkFailed(this);
      break;
    default: break;
  }
}

TICQNet::SocketPtr TICQNet::NewGatewaySocket() {
  SocketPtr s = new THTTPSocket();
  s->UseProxy(Settings.Proxy);
  // Addressed to the host and port taken from the hello packet; until one arrives these are empty
  // and zero.
  s->DestHost = sessionHost_;
  s->DestPort = sessionPort_;
  s->ProxyReady = false;
  s->ErrorLanguage = ErrorLanguage;
  return s;
}

void TICQNet::GatewayRenewMain() {
  // The old socket's generation bump and this new one both make later events or chunks from the
  // old socket count as stale.
  ReleaseMain();
  SocketPtr s = NewGatewaySocket();
  main_ = TSocketHolder<TEventSocket>(s);
  ++mainGeneration_;
  InstallHandlers(s);
  s->Connect();
}

void TICQNet::GatewayRenewPost() {
  ReleasePost();
  // No POST may be written until this socket reports it is connected.
  postReady_ = false;
  SocketPtr s = NewGatewaySocket();
  post_ = TSocketHolder<TEventSocket>(s);
  InstallHandlers(s);
  s->Connect();
}

void TICQNet::GatewayFlush() {
  // Reached after every queued frame and on each POST connect; does nothing unless a POST socket
  // is connected and has carried no request yet.
  if (!postReady_ || !post_) return;
  const std::string url = "http://" + sessionHost_ + "/data?sid=" + sessionId_ + "&seq=";
  if (loginDataPending_) {
    ++requestSeq_;
    const std::string login = GatewayLoginData(Settings.Server, Settings.Port);
    GatewaySendRequest(post_.get(), "POST", url + std::to_string(requestSeq_), sessionHost_,
                       login.size() + kGatewayHeaderSize);
    post_->SendStr(GatewayHeader(kGatewayLogin, login.size()));
    post_->SendStr(login);
    loginDataPending_ = false;
    // This connection has carried its one request; frames wait for the next.
    postReady_ = false;
    {
      const auto held = queue_->Hold();
      // Frames queued before the login data went out are discarded, not sent later.
      queue_->Clear();
    }
    return;
  }
  // The lock is held through the whole request, so socket threads cannot touch the queue while it
  // is sent and emptied.
  const auto held = queue_->Hold();
  const std::uint32_t total = queue_->TotalSize();
  if (total > 0) {
    ++requestSeq_;
    GatewaySendRequest(post_.get(), "POST", url + std::to_string(requestSeq_), sessionHost_,
                       total + kGatewayHeaderSize);
    post_->SendStr(GatewayHeader(kGatewayData, total));
    std::vector<std::uint8_t> chunk(TNetBuffer::MaxChunk);
    // Each pass copies the first chunk (at most MaxChunk bytes) and drops it; a zero count ends
    // the loop with the queue empty.
    while (std::uint32_t n = queue_->GetData(chunk.data())) {
      queue_->DropFirst();
      post_->SendData(chunk.data(), n);
    }
    postReady_ = false;
  }
}

}  // namespace kestrava
