// The event recorder and helpers of the transport tests.
#include "net/net_fixture.h"

#include "sim/TestSocket.h"

#include <algorithm>

#include "platform/MainThread.h"

namespace kestrava::testing {

// Counts log entries that match the name exactly.
int SocketEvents::Count(const std::string& name) const {
  return static_cast<int>(std::count(log.begin(), log.end(), name));
}

// Every handler goes through note. It flags a call made off the main thread and any sender other
// than this socket, then logs the event before running extra, so extra already sees it in log.
void SocketEvents::Wire(TEventSocket& socket, std::function<void(const std::string&)> extra) {
  TObject* self = &socket;
  // The handlers capture this, so the recorder must outlive any event the socket can still raise.
  auto note = [this, self, extra](const std::string& what, TObject* sender) {
    if (!IsMainThread()) offMain = true;
    if (sender != self) wrongSender = sender;
    log.push_back(what);
    if (extra) extra(what);
  };
  socket.OnConnect = [note](TObject* s) { note("connect", s); };
  socket.OnDisconnect = [note](TObject* s) { note("disconnect", s); };
  socket.OnConnectError = [note](TObject* s) { note("connecterror", s); };
  socket.OnDataSent = [note](TObject* s) { note("sent", s); };
  // The type and text are stored before note runs, so extra can read them when it sees "error".
  socket.OnError = [this, note](TObject* s, TErrorType type, const std::string& text) {
    errorType = type;
    errorText = text;
    note("error", s);
  };
  // received joins all delivered bytes, and blocks keeps each delivery's size, including zero.
  socket.OnReceive = [this, note](TObject* s, const std::uint8_t* data, std::uint32_t len) {
    received.append(reinterpret_cast<const char*>(data), len);
    blocks.push_back(len);
    note("receive", s);
  };
}

// Reads and drops each chunk in order until the queue is empty. It returns the chunks as strings
// and leaves the send queue empty.
std::vector<std::string> QueuedChunks(TCustomSocket& socket) {
  std::vector<std::string> chunks;
  std::vector<std::uint8_t> area(TNetBuffer::MaxChunk);
  const auto held = socket.SendQueue.Hold();
  while (socket.SendQueue.ChunkCount() > 0) {
    const std::uint32_t n = socket.SendQueue.GetData(area.data());
    chunks.emplace_back(reinterpret_cast<const char*>(area.data()), n);
    socket.SendQueue.DropFirst();
  }
  return chunks;
}

// Pumps the main thread while waiting, because the socket events are expected there (see offMain).
bool WaitFor(const std::function<bool()>& done, int ms) { return PumpMainThreadUntil(done, ms); }

void Settle(int ms) {
  // The predicate is never true, so this pumps for the full ms.
  PumpMainThreadUntil([] { return false; }, ms);
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Big-endian order: port 5190 gives bytes 20 and 70, since 20 × 256 + 70 = 5190.
std::string PortBytes(std::uint16_t port) { return Bytes({port >> 8, port & 0xFF}); }

// The loopback address in network byte order.
std::uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

}  // namespace kestrava::testing
