// The real proxy programs the tests route through, each started on a
// loopback port of its own with a configuration in a folder of its own:
// danted (SOCKS4 and SOCKS5 without authentication), microsocks (SOCKS5 with
// user "kuser" and password "kpass") and tinyproxy (HTTP and CONNECT, Basic
// authorisation with the same user and password). Linux only.
//
// Owned by the test that starts it; the program is stopped on destruction.
// Thread: the test thread.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/peers.h"

namespace kestrava::testing {

struct RealProxy {
  TempDir dir;
  ChildProcess process;
  std::uint16_t port = 0;  // set once the program listens there
};

inline constexpr std::chrono::seconds kProxyStartWait{10};

inline void WriteProxyConfig(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

inline bool StartDanted(RealProxy& p, const std::string& binary) {
  const std::string conf = p.dir.File("danted.conf");
  return StartListeningPeer(
      p.process, p.port,
      [&](std::uint16_t port) {
        WriteProxyConfig(
            conf,
            "logoutput: " + p.dir.File("danted.log") + "\n" +
                "internal: 127.0.0.1 port = " + std::to_string(port) + "\n" +
                "external: 127.0.0.1\n"
                "socksmethod: none\nclientmethod: none\n" +
                std::string(geteuid() == 0 ? "user.privileged: root\nuser.unprivileged: nobody\n"
                                           : "") +
                "client pass {\n from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
                "socks pass {\n from: 127.0.0.0/8 to: 0.0.0.0/0\n command: connect\n}\n");
        return p.process.Start({binary, "-f", conf, "-N", "1"}, p.dir.File("out.log"));
      },
      kProxyStartWait);
}

inline bool StartMicrosocks(RealProxy& p, const std::string& binary) {
  return StartListeningPeer(
      p.process, p.port,
      [&](std::uint16_t port) {
        return p.process.Start(
            {binary, "-i", "127.0.0.1", "-p", std::to_string(port), "-u", "kuser", "-P", "kpass"},
            p.dir.File("out.log"));
      },
      kProxyStartWait);
}

// CONNECT is allowed to `connectPorts` only.
inline bool StartTinyproxy(RealProxy& p, const std::string& binary,
                           const std::vector<std::uint16_t>& connectPorts) {
  const std::string conf = p.dir.File("tinyproxy.conf");
  return StartListeningPeer(
      p.process, p.port,
      [&](std::uint16_t port) {
        std::string text = "Port " + std::to_string(port) +
                           "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 50\n"
                           "BasicAuth kuser kpass\nLogLevel Info\n";
        for (std::uint16_t c : connectPorts) text += "ConnectPort " + std::to_string(c) + "\n";
        WriteProxyConfig(conf, text);
        return p.process.Start({binary, "-d", "-c", conf}, p.dir.File("out.log"));
      },
      kProxyStartWait);
}

}  // namespace kestrava::testing
