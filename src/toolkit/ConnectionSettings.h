// TConnectionSettings: where one ICQ client connects and by which route, as
// one value. The bot fills it from its settings store and hands it whole to
// the client; the client hands it to its network link, and the link gives
// the proxy part to each socket it opens. It lives here, below the socket
// layer, because the sockets read the proxy part.
//
// A plain value: copy it freely. Thread: any (each copy belongs to whoever
// holds it).
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/ProxyType.h"

namespace kestrava {

// The proxy a connection goes through; Type P_NONE means none, and the other
// fields are then not read.
struct TProxySettings {
  TProxyType Type = P_NONE;
  std::string Host;
  std::uint16_t Port = 0;
  // Send UserID and Pass (SOCKS5 sub-negotiation, HTTP Basic).
  bool Auth = false;
  std::string UserID;
  std::string Pass;
  // Let the proxy resolve the destination's name.
  bool Resolve = false;
};

struct TConnectionSettings {
  // The ICQ login server; empty or 0 gives the client's default.
  std::string Server;
  std::uint16_t Port = 0;
  TProxySettings Proxy;
};

}  // namespace kestrava
