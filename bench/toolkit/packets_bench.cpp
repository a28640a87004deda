// Cost of building a channel-1 message frame and of reading one back the
// way the receiving side parses it, for several text lengths; and of the
// scrambled peer acknowledgement with its unscrambling.
#include <benchmark/benchmark.h>

#include <string>

#include "toolkit/Builders.h"
#include "toolkit/DcCrypt.h"
#include "toolkit/PeerPackets.h"

namespace {

using namespace kestrava;

void BM_BuildMessageFrame(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
  TPacketBuffer buf;
  std::uint16_t sequence = 0;
  for (auto _ : state) {
    BuildMessage(buf, 0, 0x00123456, sequence, text, 123456789);
    benchmark::DoNotOptimize(buf.Data);
    benchmark::DoNotOptimize(buf.Cursor);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * buf.Cursor);
}
BENCHMARK(BM_BuildMessageFrame)->Arg(16)->Arg(450)->Arg(7900);

// Reads SNAC header, cookie, channel, sender, then walks the TLVs of the
// message block down to the text, as the message decoder does.
std::string ReadMessage(TPacketBuffer& frame) {
  frame.Cursor = FlapHeaderSize;
  benchmark::DoNotOptimize(BufGetSNAC(frame));
  benchmark::DoNotOptimize(BufGetBE(frame, 4));
  benchmark::DoNotOptimize(BufGetBE(frame, 4));
  benchmark::DoNotOptimize(BufGetBE(frame, 2));
  benchmark::DoNotOptimize(BufGetText8(frame));
  std::uint16_t type = 0;
  BufGetBE(frame, 2);       // TLV 2 type
  BufGetBE(frame, 2);       // and length: its TLVs follow in place
  BufSkipTLV(frame, type);  // 0501
  BufGetBE(frame, 2);       // 0101
  const auto length = static_cast<std::int32_t>(BufGetBE(frame, 2));
  BufGetBE(frame, 4);  // charset
  return BufGetBytes(frame, length - 4);
}

void BM_ReadMessageFrame(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
  TPacketBuffer frame;
  std::uint16_t sequence = 0;
  BuildMessage(frame, 0, 0x00123456, sequence, text, 123456789);
  const std::uint16_t frameLength = frame.Cursor;
  if (ReadMessage(frame) != text) state.SkipWithError("read back a different text");
  for (auto _ : state) {
    std::string read = ReadMessage(frame);
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * frameLength);
}
BENCHMARK(BM_ReadMessageFrame)->Arg(16)->Arg(450)->Arg(7900);

void BM_PeerAckBuildAndUnscramble(benchmark::State& state) {
  TPacketBuffer buf;
  std::uint16_t sequence = 0;
  for (auto _ : state) {
    BuildPeerAck(buf, ++sequence);
    benchmark::DoNotOptimize(DcDecrypt(buf.Data, buf.Cursor, 8));
  }
}
BENCHMARK(BM_PeerAckBuildAndUnscramble);

}  // namespace
