// Reader of the frames captured from real OSCAR servers and a real client
// (tests/data/oscar-captures, described in its README): each line that is
// not a comment is one frame, "<direction> <connection> ch<channel> <hex>",
// or one peer packet, "<direction> <connection> <hex>", in a direct
// connection's capture. The tests replay them and the fuzz seeds are made
// of them.
//
// Thread: any; pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/OscarPackets.h"

namespace kestrava::testing {

struct CapturedFrame {
  std::string direction;     // "S>C", "C>S", "C>L", "L>C"
  int conn = 0;              // connection number, in the order they opened
  std::uint8_t channel = 0;  // FLAP channel; 0 for a peer packet
  Bytes payload;             // the FLAP payload, or the peer packet without its length
  bool FromServer() const { return direction == "S>C"; }
};

struct Capture {
  std::string name;                 // the file's name
  std::vector<std::string> header;  // its comment lines, without the "# "
  std::vector<CapturedFrame> frames;
};

// The folder of the captures in this source tree.
std::string OscarCapturesFolder();
// Reads one capture file. `error` (when given) gets the first line that is
// not a frame, with its number; the frames before it are returned.
Capture ReadCapture(const std::string& path, std::string* error = nullptr);
// Every capture of the folder (files ending in .txt), in name order.
std::vector<Capture> ReadCaptures(const std::string& folder, std::string* error = nullptr);
// The numbers of the connections `capture` has frames of, in order.
std::vector<int> ConnectionsOf(const Capture& capture);

}  // namespace kestrava::testing
