// The route to a server: direct or through one kind of proxy. The network
// link picks its socket class by it, and the full status packet derives its
// connection-type byte from it, so it lives here, below both.
//
// Thread: any.
#pragma once

#include <cstdint>

namespace kestrava {

enum TProxyType : std::uint8_t {
  P_NONE = 0,    // direct TCP
  P_SOCKS4 = 1,  // SOCKS4 / 4A
  P_SOCKS5 = 2,  // SOCKS5, optional user name and password
  P_HTTPS = 3,   // HTTP CONNECT tunnel
  P_HTTP = 4,    // ICQ HTTP gateway behind a web proxy
};

}  // namespace kestrava
