// Channel-1 messages through the whole receiving path on one core: the
// link's reassembly of a received block, the frame handler's copy into the
// packet buffer, SNAC dispatch, the message decoder and OnMessageRecv. The
// stream is cut into 64 KB blocks, as a socket delivers it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "icq/client/ICQClient.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Be16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

// One FLAP frame with SNAC(04,07) on message channel 1 carrying `text`.
Bytes MessageFrame(const std::string& text, std::uint16_t seq) {
  // clang-format off
  Bytes snac = {0x00, 0x04, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  for (int i = 0; i < 8; ++i) snac.push_back(static_cast<std::uint8_t>(i));
  Be16(snac, 1);                                  // channel 1
  const std::string uin = "123456789";
  snac.push_back(static_cast<std::uint8_t>(uin.size()));
  snac.insert(snac.end(), uin.begin(), uin.end());
  Be16(snac, 0);                                  // warning level
  Be16(snac, 2);                                  // two user-info TLVs
  Be16(snac, 0x0001); Be16(snac, 2); Be16(snac, 0x0050);
  Be16(snac, 0x0006); Be16(snac, 4); Be16(snac, 0); Be16(snac, 0);
  Be16(snac, 0x0002);                             // message data
  Be16(snac, 5 + 4 + 4 + text.size());
  Be16(snac, 0x0501); Be16(snac, 1); snac.push_back(0x01);
  Be16(snac, 0x0101); Be16(snac, 4 + text.size()); Be16(snac, 0); Be16(snac, 0);
  snac.insert(snac.end(), text.begin(), text.end());
  // clang-format on
  Bytes frame = {0x2A, 0x02};
  Be16(frame, seq);
  Be16(frame, snac.size());
  frame.insert(frame.end(), snac.begin(), snac.end());
  return frame;
}

void BM_ReceiveChannel1Messages(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
  Bytes stream;
  constexpr int kFrames = 4096;
  for (int i = 0; i < kFrames; ++i) {
    Bytes f = MessageFrame(text, static_cast<std::uint16_t>(i));
    stream.insert(stream.end(), f.begin(), f.end());
  }
  kestrava::TICQClient client;
  std::size_t received = 0;
  std::size_t bytes = 0;
  client.OnMessageRecv = [&](kestrava::TICQClient*, const std::string& msg, const std::string&) {
    ++received;
    bytes += msg.size();
  };
  for (auto _ : state) {
    for (std::size_t pos = 0; pos < stream.size(); pos += 65535) {
      const std::size_t n = std::min<std::size_t>(65535, stream.size() - pos);
      client.Link().ReceiveBytes(stream.data() + pos, n);
    }
  }
  if (received != static_cast<std::size_t>(kFrames) * state.iterations())
    state.SkipWithError("messages lost");
  state.SetItemsProcessed(static_cast<std::int64_t>(received));
  state.SetBytesProcessed(static_cast<std::int64_t>(stream.size()) * state.iterations());
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ReceiveChannel1Messages)->Arg(6)->Arg(64)->Arg(450)->Arg(4000);

}  // namespace
