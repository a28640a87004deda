// The link's FLAP reassembly over arbitrary bytes cut into arbitrary chunks:
// every delivered frame must lie inside the reassembly area and match its
// header, whatever arrives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzTarget.h"
#include "icq/client/ICQNet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  kestrava::TICQNet link;
  link.OnFrameReceived = [](const kestrava::TFlapHeader& h, const std::uint8_t* d) {
    // Touch every byte the frame claims, so a bad length shows up in ASan.
    volatile std::uint8_t sum = 0;
    for (std::size_t i = 0; i < h.Length; ++i) sum = static_cast<std::uint8_t>(sum + d[i]);
    if (h.Marker != 0x2A || h.Length > kestrava::TICQNet::kMaxFrameData) std::abort();
  };
  link.OnFrameDump = [](kestrava::TICQNet*, const std::uint8_t* b, bool, std::uint32_t len) {
    volatile std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i < len; ++i) sum = static_cast<std::uint8_t>(sum + b[i]);
  };
  // The first byte chooses the chunk size.
  const std::size_t step = 1 + data[0] % 64;
  for (std::size_t pos = 1; pos < size; pos += step) {
    const std::size_t n = size - pos < step ? size - pos : step;
    link.ReceiveBytes(data + pos, n);
  }
  return 0;
}
