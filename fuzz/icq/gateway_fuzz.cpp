// The gateway's response-body parser, the hello decoder and the data
// packets' path into reassembly, over arbitrary bodies.
#include <cstddef>
#include <cstdint>

#include "FuzzTarget.h"
#include "icq/client/GatewayPackets.h"
#include "icq/client/ICQNet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A fresh link for each input, so a frame half reassembled by one input never carries over into
  // the next.
  kestrava::TICQNet link;
  link.OnFrameReceived = [](const kestrava::TFlapHeader& h, const std::uint8_t* d) {
    // Every byte the delivered frame's header claims is read, so that a length running past the
    // data shows up in AddressSanitizer; the volatile sum keeps the loop from being dropped.
    volatile std::uint8_t sum = 0;
    for (std::size_t i = 0; i < h.Length; ++i) sum = static_cast<std::uint8_t>(sum + d[i]);
  };
  kestrava::ParseGatewayBody(
      data, size, [&](std::uint16_t type, const std::uint8_t* packet, std::size_t length) {
        if (type == kestrava::kGatewayHello) {
          kestrava::GatewaySession s = kestrava::DecodeGatewayHello(packet, length);
          // The volatile sum keeps the decoded session's fields from being optimized away.
          volatile std::size_t n = s.id.size() + s.host.size() + s.port;
          (void)n;
        } else if (type == kestrava::kGatewayData) {
          link.ReceiveBytes(packet + 12, length - 12);
        }
        return true;
      });
  return 0;
}
