// This machine's IPv4 TCP sockets as the kernel lists them in
// /proc/net/tcp: ports, state and socket inode. Tests read it to see what
// a process they cannot look into does with its connections. Linux only.
//
// Thread: any.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrava::testing {

struct TcpSocketRow {
  std::uint16_t localPort = 0;
  std::uint16_t remotePort = 0;
  std::string state;  // two hex digits: "01" established, "08" close-wait, "0A" listening
  std::string inode;
};

inline std::vector<TcpSocketRow> TcpSockets() {
  std::vector<TcpSocketRow> rows;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  // "address:port" in hexadecimal.
  const auto portOf = [](const std::string& endpoint) -> std::uint16_t {
    const std::size_t colon = endpoint.find(':');
    if (colon == std::string::npos) return 0;
    return static_cast<std::uint16_t>(std::stoul(endpoint.substr(colon + 1), nullptr, 16));
  };
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    if (!fields) continue;
    rows.push_back({portOf(local), portOf(remote), state, inode});
  }
  return rows;
}

}  // namespace kestrava::testing
