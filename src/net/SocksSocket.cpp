// SOCKS4/4A and SOCKS5 handshakes. They run on the main thread inside
// HandleConnect and HandleReceive; the replies are gathered byte by byte so
// any split of the proxy's bytes gives the same result.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include "icq/toolkit/ICQLang.h"
#include "net/ICQSock.h"

namespace kestrava {

namespace {

// Longest texts the requests can carry (their lengths travel in one byte,
// and the requests are built in 256-byte areas).
constexpr std::size_t kMaxSocks4UserId = 247;
constexpr std::size_t kMaxSocks5Text = 255;
constexpr std::size_t kMaxSocks5Credentials = 253;
constexpr std::size_t kMaxSocks5DestName = 249;

constexpr std::uint8_t kSocks4Granted = 90;

void PutPort(std::vector<std::uint8_t>& out, std::uint16_t port) {
  out.push_back(static_cast<std::uint8_t>(port >> 8));
  out.push_back(static_cast<std::uint8_t>(port & 0xFF));
}

// The 4 bytes of a network-order address as they lie in memory.
void PutAddress(std::vector<std::uint8_t>& out, std::uint32_t networkOrder) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&networkOrder);
  out.insert(out.end(), bytes, bytes + 4);
}

}  // namespace

TSOCKSSocket::~TSOCKSSocket() { StopThread(); }
TSOCKS4Socket::~TSOCKS4Socket() { StopThread(); }
TSOCKS5Socket::~TSOCKS5Socket() { StopThread(); }

// --- SOCKS4 ------------------------------------------------------------------

void TSOCKS4Socket::HandleConnect() {
  const auto alive = Alive();
  TEventSocket::HandleConnect();
  if (alive.expired() || ProxyReady) return;
  HandshakeLen = 0;
  if (ProxyAuth && ProxyUserID.size() > kMaxSocks4UserId) {
    RecordFailure(ERRCODE_SOCKS4_CONNECT);
    HandleConnectError();
    return;
  }
  std::vector<std::uint8_t> request{4, 1};
  PutPort(request, DestPort);
  // A destination that already is an address needs no resolving: the plain
  // form carries it, and servers that refuse the 4A form accept it.
  in_addr dotted{};
  const bool isAddress = inet_pton(AF_INET, DestHost.c_str(), &dotted) == 1;
  SentName = ProxyResolve && !isAddress;
  ResultCode = 0;
  if (SentName) {
    request.insert(request.end(), {0, 0, 0, 1});
  } else {
    PutAddress(request, isAddress ? dotted.s_addr : DestIP.load());
  }
  if (ProxyAuth) request.insert(request.end(), ProxyUserID.begin(), ProxyUserID.end());
  request.push_back(0);
  SendData(request.data(), static_cast<std::uint32_t>(request.size()));
  if (SentName) {
    // SOCKS4A: the proxy resolves the name that follows.
    std::string name = DestHost;
    name.push_back('\0');
    SendStr(name);
  }
}

void TSOCKS4Socket::HandleReceive() {
  if (ProxyReady) {
    TEventSocket::HandleReceive();
    return;
  }
  const std::uint8_t* data = RecvData;
  const std::uint32_t len = RecvLen;
  for (std::uint32_t i = 0; i < len; ++i) {
    HandshakeBuf[HandshakeLen++] = data[i];
    if (HandshakeLen < 8) continue;
    HandshakeLen = 0;
    ResultCode = HandshakeBuf[1];
    if (HandshakeBuf[1] != kSocks4Granted) {
      RecordFailure(ERRCODE_SOCKS4_CONNECT);
      HandleConnectError();
      return;
    }
    ProxyReady = true;
    const auto alive = Alive();
    HandleConnect();
    if (alive.expired()) return;
    DeliverRest(data + i + 1, len - i - 1);
    return;
  }
}

// --- SOCKS5 ------------------------------------------------------------------

void TSOCKS5Socket::HandleConnect() {
  const auto alive = Alive();
  TEventSocket::HandleConnect();
  if (alive.expired() || ProxyReady) return;
  HandshakeStage = 0;
  HandshakeLen = 0;
  replyTotal_ = 0;
  const std::uint8_t request[3] = {5, 1, static_cast<std::uint8_t>(ProxyAuth ? 2 : 0)};
  SendData(request, sizeof request);
}

bool TSOCKS5Socket::SendAuthRequest() {
  if (ProxyUserID.size() > kMaxSocks5Text || ProxyPass.size() > kMaxSocks5Text ||
      ProxyUserID.size() + ProxyPass.size() > kMaxSocks5Credentials) {
    RecordFailure(ERRCODE_SOCKS5_AUTH);
    HandleConnectError();
    return false;
  }
  std::vector<std::uint8_t> request{1, static_cast<std::uint8_t>(ProxyUserID.size())};
  request.insert(request.end(), ProxyUserID.begin(), ProxyUserID.end());
  request.push_back(static_cast<std::uint8_t>(ProxyPass.size()));
  request.insert(request.end(), ProxyPass.begin(), ProxyPass.end());
  SendData(request.data(), static_cast<std::uint32_t>(request.size()));
  return true;
}

bool TSOCKS5Socket::SendConnectRequest() {
  // Room for the longest request up front (version, command, reserved, type,
  // name length, name, port).
  std::vector<std::uint8_t> request;
  request.reserve(5 + kMaxSocks5DestName + 2);
  request.insert(request.end(), {5, 1, 0});
  if (ProxyResolve) {
    if (DestHost.size() > kMaxSocks5DestName) {
      RecordFailure(ERRCODE_SOCKS5_CONNECT);
      HandleConnectError();
      return false;
    }
    request.push_back(3);
    request.push_back(static_cast<std::uint8_t>(DestHost.size()));
    request.insert(request.end(), DestHost.begin(), DestHost.end());
  } else {
    request.push_back(1);
    PutAddress(request, DestIP.load());
  }
  PutPort(request, DestPort);
  replyTotal_ = 0;
  SendData(request.data(), static_cast<std::uint32_t>(request.size()));
  return true;
}

void TSOCKS5Socket::HandleReceive() {
  if (ProxyReady) {
    TEventSocket::HandleReceive();
    return;
  }
  const std::uint8_t* data = RecvData;
  const std::uint32_t len = RecvLen;
  for (std::uint32_t i = 0; i < len; ++i) {
    // Bytes past the area (the tail of a long bound address) are counted,
    // not stored: only the first five are ever looked at.
    if (HandshakeLen < HandshakeBuf.size()) HandshakeBuf[HandshakeLen] = data[i];
    ++HandshakeLen;
    switch (HandshakeStage) {
      case 0:  // method reply: version, method
        if (HandshakeLen < 2) break;
        if (HandshakeBuf[1] == 255) {
          RecordFailure(ERRCODE_SOCKS5_METHOD);
          HandleConnectError();
          return;
        }
        HandshakeLen = 0;
        if (HandshakeBuf[1] == 2) {
          HandshakeStage = 1;
          if (!SendAuthRequest()) return;
        } else {
          HandshakeStage = 2;
          if (!SendConnectRequest()) return;
        }
        break;
      case 1:  // authentication reply: version, status
        if (HandshakeLen < 2) break;
        if (HandshakeBuf[1] != 0) {
          RecordFailure(ERRCODE_SOCKS5_AUTH);
          HandleConnectError();
          return;
        }
        HandshakeLen = 0;
        HandshakeStage = 2;
        if (!SendConnectRequest()) return;
        break;
      default: {  // connect reply: version, reply, reserved, type, address, port
        if (HandshakeLen == 4) {
          switch (HandshakeBuf[3]) {
            case 1: replyTotal_ = 10; break;  // IPv4
            case 4: replyTotal_ = 22; break;  // IPv6
            case 3: break;                    // domain name: its length comes next
            default:
              RecordFailure(ERRCODE_SOCKS5_CONNECT);
              HandleConnectError();
              return;
          }
        } else if (HandshakeLen == 5 && HandshakeBuf[3] == 3) {
          replyTotal_ = 5u + HandshakeBuf[4] + 2u;
        }
        if (replyTotal_ == 0 || HandshakeLen < replyTotal_) break;
        if (HandshakeBuf[0] != 5 || HandshakeBuf[1] != 0) {
          RecordFailure(ERRCODE_SOCKS5_CONNECT);
          HandleConnectError();
          return;
        }
        HandshakeLen = 0;
        ProxyReady = true;
        const auto alive = Alive();
        HandleConnect();
        if (alive.expired()) return;
        DeliverRest(data + i + 1, len - i - 1);
        return;
      }
    }
  }
}

}  // namespace kestrava
