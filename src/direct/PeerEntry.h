// One contact's direct-connection data as announced by the ICQ server, with
// the session slots that refer to the contact's live peer connections.
//
// Owned by the direct-connection manager (its peer table) or, for a session
// whose peer has not introduced itself yet, by that session (a provisional
// entry with UIN 0). Only the first slot is ever filled.
//
// Thread: the main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace kestrava {

class TicqBaseDC;

struct PeerEntry {
  std::uint32_t UIN = 0;         // 0 in a session's provisional entry
  std::uint32_t Cookie = 0;      // direct-connection cookie from the server
  std::uint32_t ExternalIP = 0;  // network order
  std::uint32_t InternalIP = 0;  // network order
  std::uint16_t Port = 0;
  bool Ready = false;                  // the first slot's session finished its handshake
  std::uint32_t LastActivity = 0;      // tick of the last packet on the first slot's session
  std::array<TicqBaseDC*, 4> Slots{};  // sessions of the manager, or empty
};

}  // namespace kestrava
