// Reports of refused incoming connections, so that a contact whose client
// cannot connect can be told why, without letting a flood of connections
// flood the report.
#include <cstdio>
#include <cstring>
#include <string>

#include "direct/DirectManager.h"
#include "platform/Clock.h"

namespace kestrava {

void TicqDCM::ReportRefusal(const TicqBaseDC& session, std::uint32_t claimedUIN,
                            std::string_view reason) {
  const std::uint32_t now = TickCount();
  if (refusalsReported_ == 0 || now - refusalWindowStart_ >= kDcRefusalWindowMs) {
    refusalWindowStart_ = now;
    refusalsReported_ = 0;
  }
  if (refusalsReported_ >= kDcRefusalReportsPerWindow) {
    ++refusalsUnreported_;
    return;
  }
  ++refusalsReported_;
  // The address is held in network order: its first octet first in memory.
  const std::uint32_t address = session.RemoteAddress();
  std::uint8_t octet[4];
  std::memcpy(octet, &address, sizeof octet);
  char text[96];
  std::snprintf(text, sizeof text,
                "Direct connection from %u.%u.%u.%u (UIN %u) refused: ", unsigned{octet[0]},
                unsigned{octet[1]}, unsigned{octet[2]}, unsigned{octet[3]},
                static_cast<unsigned>(claimedUIN));
  std::string line = text;
  line += reason;
  if (refusalsUnreported_ > 0) {
    line += " (" + std::to_string(refusalsUnreported_) + " more refused before, not reported)";
    refusalsUnreported_ = 0;
  }
  if (OnRefusal) OnRefusal(line);
}

}  // namespace kestrava
