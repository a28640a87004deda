// TSrvSocket: a listening server that turns accepted connections into
// attached TMySocket objects, and TMySocket, the wrapper of one TEventSocket
// that the direct-connection sessions use.
#include "net/ICQSock.h"
#include "net/SocketIo.h"

namespace kestrava {

// --- TSrvSocket ----------------------------------------------------------------

TSrvSocket::TSrvSocket() : Server(new TServerSocket) {
  Server->OnClientConnect = [this](TObject*, int handle) {
    if (!OnClientConnect) {
      net_os::CloseSocket(handle);  // nobody would own the connection
      return;
    }
    const std::uint32_t remote = net_os::PeerAddress(handle);
    if (OnAdmit) {
      const TOnSrvAdmit admit = OnAdmit;
      if (!admit(this, remote)) {
        net_os::CloseSocket(handle);  // refused before it costs a thread
        return;
      }
    }
    auto socket = std::make_unique<TMySocket>();
    socket->RemoteAddress = remote;
    socket->Attach(handle);
    const TOnSrvClientConnect event = OnClientConnect;
    event(this, std::move(socket));  // may destroy this object: nothing follows
  };
  Server->OnError = [this](TObject* sender, TErrorType type, const std::string& text) {
    if (!OnError) return;
    const TOnError event = OnError;
    event(sender, type, text);
  };
}

TSrvSocket::~TSrvSocket() {
  // The listening port is closed here; the server's thread frees the server
  // when it ends (at once when it never started).
  Server->OnClientConnect = nullptr;
  Server->OnError = nullptr;
  Server->Stop();
  Server->Release();
  Server = nullptr;
}

void TSrvSocket::Listen(std::uint16_t port) {
  Server->Port = port;
  Port = port;
  Listening = Server->Start();
}

void TSrvSocket::ListenInRange(TPortRange range) {
  Listening = Server->StartInRange(range);
  Port = Server->Port;
}

void TSrvSocket::Stop() {
  Server->Stop();
  Listening = false;
}

// --- TMySocket -----------------------------------------------------------------

namespace {

// Raises a copy of an event; true when `alive` still holds afterwards.
template <typename Event, typename... Args>
bool Relay(const std::weak_ptr<char>& alive, const Event& event, Args&&... args) {
  if (!event) return true;
  const Event copy = event;
  copy(std::forward<Args>(args)...);
  return !alive.expired();
}

}  // namespace

TMySocket::TMySocket() : Inner(std::make_unique<TEventSocket>()) {
  auto life = std::make_shared<char>();
  life_ = life;
  std::weak_ptr<char> alive = life;
  Inner->OnConnect = [this, alive](TObject*) { Relay(alive, OnConnect, this); };
  Inner->OnError = [this, alive](TObject*, TErrorType type, const std::string& text) {
    Relay(alive, OnError, this, type, text);
  };
  Inner->OnConnectError = [this, alive](TObject*) { Relay(alive, OnConnectError, this); };
  Inner->OnDataSent = [this, alive](TObject*) { Relay(alive, OnDataSent, this); };
  Inner->OnDisconnect = [this, alive](TObject*) {
    if (Relay(alive, OnDisconnect, this)) Inner->Disconnect();
  };
  Inner->OnReceive = [this, alive](TObject*, const std::uint8_t* buffer, std::uint32_t len) {
    const int handle = AttachedHandle != INVALID_SOCKET_HANDLE ? AttachedHandle : Inner->Handle;
    Relay(alive, OnReceive, this, handle, buffer, len);
  };
}

TMySocket::~TMySocket() = default;

void TMySocket::Attach(int handle) {
  AttachedHandle = handle;
  Inner->ProxyReady = true;
  Inner->Attach(handle);
}

void TMySocket::Disconnect() {
  // Active covers an attached socket whose thread has not yet set Connected:
  // a Disconnect right after the hand-over must not be lost.
  if (Inner->Connected.load() || Inner->Active) Inner->Disconnect();
}

void TMySocket::SendData(const void* Buffer, std::uint32_t Len) { Inner->SendData(Buffer, Len); }

}  // namespace kestrava
