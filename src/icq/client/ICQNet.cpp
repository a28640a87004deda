// TICQNet: sockets, opening and closing, sending, and the socket events.
#include "icq/client/ICQNet.h"

#include "net/ICQSock.h"

namespace kestrava {

TICQNet::TICQNet()
    : self_(std::make_shared<TICQNet*>(this)),
      pacer_([this](const std::uint8_t* frame, std::size_t length) { WriteFrame(frame, length); }),
      queue_(std::make_unique<TNetBuffer>()) {
  pacer_.OnNotice = [this](const std::string& text) {
    if (OnLinkError) OnLinkError(this, ERR_WARNING, text);
  };
}

TICQNet::~TICQNet() {
  *self_ = nullptr;
  LetGo(std::move(main_));
  LetGo(std::move(post_));
  draining_.clear();
}

void TICQNet::ResetReassembly() {
  received_ = 0;
  headerParsed_ = false;
  broken_ = false;
}

void TICQNet::ReleaseMain() {
  if (!main_) return;
  ++mainGeneration_;
  LetGo(std::move(main_));
}

void TICQNet::ReleasePost() { LetGo(std::move(post_)); }

void TICQNet::LetGo(TSocketHolder<TEventSocket> socket) {
  if (!socket) return;
  if (DeferRelease(socket)) return;
  // An active socket frees itself when its thread ends; one that is not
  // is destroyed at once. The holder's Release does either, also from inside
  // one of the socket's own events.
}

bool TICQNet::DeferRelease(TSocketHolder<TEventSocket>& holder) {
  // Frames handed to a socket just before it is let go (the good-bye to the
  // login server right before the link closes) must still leave. While its
  // queue holds bytes, the socket is kept aside until its thread reports the
  // queue empty (or the connection ends), and released then.
  SocketPtr socket = holder.get();
  if (!socket->Active || !socket->Connected.load()) return false;
  const std::uint32_t left = [&] {
    const auto held = socket->SendQueue.Hold();
    return socket->SendQueue.TotalSize();
  }();
  if (left == 0) return false;
  draining_.push_back(std::move(holder));
  std::weak_ptr<TICQNet*> token = self_;
  auto done = [token, socket] {
    auto p = token.lock();
    if (p && *p) (*p)->ReleaseDrained(socket);
  };
  socket->OnDataSent = [done](TObject*) { done(); };
  socket->OnDisconnect = [done](TObject*) { done(); };
  socket->OnConnectError = [done](TObject*) { done(); };
  socket->OnError = [done](TObject*, TErrorType, const std::string&) { done(); };
  return true;
}

void TICQNet::ReleaseDrained(SocketPtr socket) {
  for (auto it = draining_.begin(); it != draining_.end(); ++it) {
    if (it->get() != socket) continue;
    TSocketHolder<TEventSocket> done = std::move(*it);
    draining_.erase(it);
    return;  // `done` releases the socket
  }
}

void TICQNet::ReleaseOther(SocketPtr from) {
  if (from == main_.get()) {
    ReleasePost();
  } else if (from == post_.get()) {
    ReleaseMain();
  }
}

void TICQNet::ReleaseSockets() {
  pacer_.Reset();
  transportOpen_ = false;
  ReleaseMain();
  ReleasePost();
}

void TICQNet::Close() {
  ReleaseSockets();
  if (OnLinkClosed) OnLinkClosed(this);
}

TEventSocket* TICQNet::CreateSocket(TProxyType kind) {
  switch (kind) {
    case P_NONE: return new TEventSocket();
    case P_SOCKS4: return new TSOCKS4Socket();
    case P_SOCKS5: return new TSOCKS5Socket();
    case P_HTTPS: return new THTTPSSocket();
    case P_HTTP: return new THTTPSocket();
  }
  return nullptr;
}

void TICQNet::InstallHandlers(SocketPtr socket) {
  std::weak_ptr<TICQNet*> token = self_;
  auto owner = [token]() -> TICQNet* {
    auto p = token.lock();
    return p ? *p : nullptr;
  };
  socket->OnConnect = [owner, socket](TObject*) {
    if (TICQNet* link = owner()) link->SocketConnected(socket);
  };
  socket->OnError = [owner, socket](TObject*, TErrorType kind, const std::string& text) {
    if (TICQNet* link = owner()) link->SocketError(socket, kind, text);
  };
  socket->OnConnectError = [owner, socket](TObject*) {
    if (TICQNet* link = owner()) link->SocketConnectError(socket);
  };
  socket->OnDisconnect = [owner, socket](TObject*) {
    if (TICQNet* link = owner()) link->SocketDisconnected(socket);
  };
  socket->OnReceive = [owner, socket](TObject*, const std::uint8_t* data, std::uint32_t count) {
    if (TICQNet* link = owner()) link->SocketReceived(socket, data, count);
  };
}

void TICQNet::Open() {
  ResetReassembly();
  ReleaseSockets();  // also forgets the rate classes of the last connection
  helloSent_ = false;
  postReady_ = false;
  socks4Retried_ = false;
  if (transport_) {
    transportOpen_ = true;
    return;
  }
  OpenMain(Settings.Proxy.Resolve);
}

void TICQNet::OpenMain(bool resolveAtProxy) {
  const TProxySettings& proxy = Settings.Proxy;
  SocketPtr socket = CreateSocket(proxy.Type);
  if (socket == nullptr) return;  // unknown route: stay idle, report nothing
  main_ = TSocketHolder<TEventSocket>(socket);
  ++mainGeneration_;
  socket->UseProxy(proxy);
  socket->ProxyResolve = resolveAtProxy;
  switch (proxy.Type) {
    case P_NONE:
      socket->Host = Settings.Server;
      socket->Port = Settings.Port;
      socket->ProxyReady = true;
      break;
    case P_HTTP:
      socket->DestHost = GatewayHost;
      socket->DestPort = 80;
      socket->ProxyReady = false;
      {
        const auto held = queue_->Hold();
        queue_->Clear();
      }
      break;
    default:
      socket->DestHost = Settings.Server;
      socket->DestPort = Settings.Port;
      socket->ProxyReady = false;
      break;
  }
  InstallHandlers(socket);
  // May report a socket-creation failure at once, through our handlers.
  socket->Connect();
}

bool TICQNet::RetrySocks4Plain(SocketPtr socket) {
  // Many SOCKS4 servers speak no 4A and refuse a request for a name with
  // result 91: the name is then resolved here (on the new socket's thread)
  // and asked for once more in the plain form.
  if (Settings.Proxy.Type != P_SOCKS4 || socket != main_.get() || socks4Retried_) return false;
  auto* socks4 = dynamic_cast<TSOCKS4Socket*>(socket);
  if (socks4 == nullptr || !socks4->SentName || socks4->ResultCode != TSOCKS4Socket::kRejected)
    return false;
  socks4Retried_ = true;
  if (OnLinkError)
    OnLinkError(this, ERR_WARNING,
                "SOCKS4 server refused to resolve " + Settings.Server +
                    " (result 91) - resolving it locally and trying again");
  ResetReassembly();
  ReleaseMain();
  OpenMain(false);
  return true;
}

void TICQNet::SendFrame(const std::uint8_t* Buffer, std::size_t Length) {
  if (transport_) {
    if (transportOpen_) pacer_.Send(Buffer, Length);
    return;
  }
  if (Settings.Proxy.Type != P_HTTP && !main_) return;  // not connected: dropped silently
  pacer_.Send(Buffer, Length);
}

void TICQNet::WriteFrame(const std::uint8_t* Buffer, std::size_t Length) {
  if (transport_) {
    if (!transportOpen_) return;
    if (OnFrameDump) OnFrameDump(this, Buffer, false, static_cast<std::uint32_t>(Length));
    transport_(Buffer, Length);
    return;
  }
  if (Settings.Proxy.Type == P_HTTP) {
    if (OnFrameDump) OnFrameDump(this, Buffer, false, static_cast<std::uint32_t>(Length));
    {
      const auto held = queue_->Hold();
      queue_->AddData(Buffer, static_cast<std::uint32_t>(Length));
    }
    GatewayFlush();
    return;
  }
  if (!main_) return;  // not connected: dropped silently
  if (OnFrameDump) OnFrameDump(this, Buffer, false, static_cast<std::uint32_t>(Length));
  main_->SendData(Buffer, static_cast<std::uint32_t>(Length));
}

void TICQNet::SocketConnected(SocketPtr socket) {
  if (Settings.Proxy.Type != P_HTTP) return;  // the ICQ server speaks first
  if (socket == main_.get()) {
    if (!helloSent_) {
      helloSent_ = true;
      GatewaySendRequest(socket, "GET", "http://" + GatewayHost + "/hello", GatewayHost, 0);
    } else {
      GatewaySendRequest(socket, "GET", "http://" + sessionHost_ + "/monitor?sid=" + sessionId_,
                         sessionHost_, 0);
    }
  } else if (socket == post_.get()) {
    postReady_ = true;
    GatewayFlush();
  }
}

void TICQNet::SocketError(SocketPtr socket, TErrorType kind, const std::string& text) {
  if (socket != main_.get() && socket != post_.get()) return;
  pacer_.Reset();  // the connection is gone: nothing queued may leave
  // The system gave the connection up after a silence: say so, with how
  // long, rather than a bare time-out.
  const int silent = socket->SilentSeconds;
  ReleaseOther(socket);
  if (OnLinkError) OnLinkError(this, kind, silent > 0 ? NoAnswerText(silent) : text);
  if (OnLinkFailed) OnLinkFailed(this);
}

std::string TICQNet::NoAnswerText(int seconds) {
  return "no answer from the server for " + std::to_string(seconds) + " s";
}

void TICQNet::SocketConnectError(SocketPtr socket) {
  if (socket != main_.get() && socket != post_.get()) return;
  pacer_.Reset();  // the connection is gone: nothing queued may leave
  if (RetrySocks4Plain(socket)) return;
  ReleaseOther(socket);
  // The reason goes with the failure, so whoever logs it can say why: a
  // refusal by the proxy once its TCP connection stood, otherwise the
  // socket's own failure (connect refused or unreachable).
  const bool proxyRefused =
      Settings.Proxy.Type != P_NONE && socket->Connected.load() && !socket->ProxyReady;
  if (OnLinkError && !socket->ErrorMsg.empty())
    OnLinkError(this, proxyRefused ? ERR_PROXY : ERR_SOCKET, socket->ErrorMsg);
  if (OnLinkFailed) OnLinkFailed(this);
}

void TICQNet::SocketDisconnected(SocketPtr socket) {
  if (socket != main_.get() && socket != post_.get()) return;
  pacer_.Reset();  // the connection is gone: nothing queued may leave
  ReleaseOther(socket);
  if (OnLinkClosed) OnLinkClosed(this);
}

void TICQNet::SocketReceived(SocketPtr socket, const std::uint8_t* data, std::size_t count) {
  if (socket == main_.get()) {
    if (Settings.Proxy.Type != P_HTTP) {
      ReceiveBytes(data, count);
      return;
    }
    // One whole gateway response body; then the next monitor request,
    // unless the body's handling released the main socket.
    if (HandleGatewayBody(data, count)) GatewayRenewMain();
  } else if (socket == post_.get()) {
    // The answer to a POST: its body is not read.
    postReady_ = false;
    GatewayRenewPost();
  }
}

}  // namespace kestrava
