// Every handshake fed random bytes in random blocks, without a network: it
// must end in at most one terminal event or open the way, never read or
// write outside its areas (run under ASan), and never deliver handshake
// bytes as data.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "net/ICQSock.h"
#include "net/net_fixture.h"

namespace kestrava {
namespace {

using testing::Feeder;

template <typename Base>
void Hammer(const char* name, std::uint32_t seed, bool biasTowardsValid) {
  std::mt19937 rng(seed);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
    testing::SocketEvents ev;
    auto s = std::make_unique<Feeder<Base>>();
    s->ProxyAuth = (rng() & 1) != 0;
    s->ProxyResolve = (rng() & 1) != 0;
    s->ProxyUserID = std::string(rng() % 300, 'u');
    s->ProxyPass = std::string(rng() % 300, 'p');
    s->DestHost = std::string(1 + rng() % 300, 'h');
    ev.Wire(*s);
    s->Active = true;  // as if the TCP connection stood
    s->HandleConnect();
    std::vector<std::uint8_t> bytes(1 + rng() % 70000);
    for (auto& b : bytes) {
      b = static_cast<std::uint8_t>(rng());
      // Often small values, so the SOCKS replies get past their first checks.
      if (biasTowardsValid && (rng() % 3) != 0) b = static_cast<std::uint8_t>(rng() % 6);
    }
    std::size_t at = 0;
    while (at < bytes.size() && s->Active) {
      const std::size_t n = std::min<std::size_t>(1 + rng() % 600, bytes.size() - at);
      s->Feed(bytes.data() + at, static_cast<std::uint32_t>(n));
      at += n;
    }
    const int ends = ev.Count("error") + ev.Count("connecterror") + ev.Count("disconnect");
    EXPECT_LE(ends, 1);
    if (ends == 1) {
      EXPECT_FALSE(s->Active);
    }
    if (!s->ProxyReady) {
      EXPECT_FALSE(ev.Has("receive")) << "handshake bytes never reach OnReceive";
    }
  }
}

TEST(HandshakeGarbage, NoHandshakeBreaksOnRandomBytes) {
  Hammer<TSOCKS4Socket>("socks4", 1, false);
  Hammer<TSOCKS5Socket>("socks5", 2, true);
  Hammer<TSOCKS5Socket>("socks5 raw", 3, false);
  Hammer<THTTPSSocket>("https", 4, false);
  Hammer<THTTPSocket>("http", 5, false);
}

}  // namespace
}  // namespace kestrava
