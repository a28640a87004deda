// Session framing (bytes in, frames handed on) and the reading of a peer's
// plain message (unscramble, parse, build and scramble the acknowledgement).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "direct/ICQDirect2.h"
#include "direct/PeerMessages.h"
#include "toolkit/DcCrypt.h"
#include "toolkit/PeerPackets.h"
#include "net/ICQSock.h"

namespace {

using namespace kestrava;

TDirectControl& Manager() {
  static TDirectControl* m = [] { return new TDirectControl(1234567); }();
  return *m;
}

// A stream of frames of `frameBytes` bytes each (kind 5, not consumed, so
// every frame is handed on), fed in blocks of 64 KiB as a socket delivers.
void BM_SessionFraming(benchmark::State& state) {
  const auto frameBytes = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> stream;
  while (stream.size() + frameBytes + 2 <= 65535) {
    stream.push_back(static_cast<std::uint8_t>(frameBytes & 0xFF));
    stream.push_back(static_cast<std::uint8_t>(frameBytes >> 8));
    stream.push_back(0x05);
    stream.insert(stream.end(), frameBytes - 1, 0x41);
  }
  const std::size_t frames = stream.size() / (frameBytes + 2);
  TicqDCnormal session(Manager(), std::make_unique<TMySocket>(), true, 1234567, 0);
  std::size_t handed = 0;
  session.OnPacket = [&](TMySocket*, std::uint32_t, TPacketBuffer&, std::uint32_t) { ++handed; };
  for (auto _ : state) {
    session.Receive(stream.data(), static_cast<std::uint32_t>(stream.size()));
  }
  benchmark::DoNotOptimize(handed);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_SessionFraming)->Arg(40)->Arg(400)->Arg(8000);

void BM_ReadPlainMessage(benchmark::State& state) {
  TPacketBuffer tmpl;
  BuildPeerMessageHeader(tmpl, 0x07EE, 0x0001, false, 77);
  const char text[] = "list 2";
  BufPutLE(tmpl, 0, 2);
  BufPutTextLEZ(tmpl, text);
  BufPutLE(tmpl, 0, 4);
  BufPutLE(tmpl, 0x00FFFFFF, 4);
  DcEncrypt(tmpl.Data, tmpl.Cursor, 8);
  TPacketBuffer record;
  record.Data[0] = static_cast<std::uint8_t>(tmpl.Cursor);
  record.Data[1] = 0;
  std::size_t messages = 0, acks = 0;
  TPeerMessageSink sink;
  sink.MessageRecv = [&](const std::string&, const std::string&) { ++messages; };
  sink.SendToPeer = [&](std::uint32_t, TPacketBuffer&) { return ++acks > 0; };
  for (auto _ : state) {
    std::memcpy(record.Data + 2, tmpl.Data, tmpl.Cursor);  // reading unscrambles in place
    HandlePeerPacket(sink, 7654321, record, tmpl.Cursor + 2u);
  }
  if (messages != acks) state.SkipWithError("every message must be acknowledged");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ReadPlainMessage);

}  // namespace

BENCHMARK_MAIN();
