// Arbitrary server bytes through the WebSocket reader, cut into pieces by the
// input's first byte. The reader must end every stream with at most one close
// or failure and never hand over a message larger than its limit.
#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzTarget.h"
#include "host/aria2/WebSocketFrames.h"

using kestrava::host::WebSocketReader;
using kestrava::host::WsEvent;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = static_cast<std::size_t>(data[0]) + 1;
  constexpr std::size_t kLimit = 4096;
  WebSocketReader reader(kLimit);
  int endings = 0;
  for (std::size_t at = 1; at < size; at += piece) {
    const std::size_t n = std::min(piece, size - at);
    for (const WsEvent& e : reader.Feed(
             QByteArray(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(n)))) {
      if (e.kind == WsEvent::Close || e.kind == WsEvent::Failure) ++endings;
      if (e.kind == WsEvent::Message && static_cast<std::size_t>(e.data.size()) > kLimit)
        std::abort();
      if (e.kind == WsEvent::Ping && e.data.size() > 125) std::abort();
    }
  }
  if (endings > 1) std::abort();
  return 0;
}
