// Private to the scripted OSCAR server's sources: what it keeps of one
// client connection, and the readers of received frames they share.
//
// Thread: the server's; fields marked so are under the server's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "sim/OscarServer.h"

namespace kestrava::testing {

// The big-endian 16-bit value at `pos` (0 past the end).
std::uint16_t Be16At(const Bytes& b, std::size_t pos);
// Reads the TLVs of `data` from `pos`; returns type -> value of the first
// occurrence of each type.
std::map<std::uint16_t, Bytes> ReadTlvs(const Bytes& data, std::size_t pos);

struct OscarServer::Conn {
  int id = 0;
  int fd = -1;
  OscarRole role = OscarRole::Login;
  std::mutex writeMu;
  std::uint16_t seq = 0x1000;
  Bytes pending;                 // received bytes not yet forming a frame
  std::atomic<bool> open{true};  // read by IsOpen from any thread
  std::uint32_t uin = 0;         // auto mode: signed-on UIN of a session connection
  bool ready = false;            // auto mode: client ready received
  // Authorization mode (under the server's lock): the contacts whose
  // presence this connection is told of, and its own status and TLV 0x000C
  // value from SNAC(01,1E).
  std::set<std::uint32_t> watching;
  std::uint32_t status = 0;
  Bytes dcBlock;
  // Auto mode (under the server's lock): the capability list the client
  // announced (SNAC(02,04), TLV 0x0005), repeated in its presence and before
  // its relayed messages; empty until it announces one.
  Bytes capabilities;
  // Rate limiter: the classes announced on this connection, with the
  // level and the time of the last SNAC of each (under the server's lock).
  struct RateState {
    RateClassParams params;
    std::uint32_t level = 0;
    std::uint32_t last = 0;
  };
  std::vector<RateState> rates;
};

}  // namespace kestrava::testing
