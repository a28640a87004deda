// Shared pieces of the transport tests: an event recorder wired to a socket
// (it notes every event, its order, and whether it ran on the main thread),
// a main-thread wait, and byte helpers.
//
// Thread: the test (main) thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/ICQSock.h"

namespace kestrava::testing {

struct SocketEvents {
  std::vector<std::string>
      log;               // "connect", "error", "disconnect", "connecterror", "receive", "sent"
  std::string received;  // all OnReceive bytes, in order
  std::vector<std::uint32_t> blocks;  // the size of every OnReceive
  std::string errorText;              // text of the last OnError
  TErrorType errorType = ERR_INTERNAL;
  bool offMain = false;  // some event ran off the main thread
  TObject* wrongSender = nullptr;

  int Count(const std::string& name) const;
  bool Has(const std::string& name) const { return Count(name) > 0; }
  // Wires every event of `socket`; `extra` (when set) runs after each event.
  void Wire(TEventSocket& socket, std::function<void(const std::string&)> extra = {});
};

// Gives a test a socket's notification entry points, to drive a handshake
// without a network: HandleConnect starts it, Feed hands it a received block,
// and what it would send stays in SendQueue (see QueuedChunks).
template <typename Base>
class Feeder : public Base {
 public:
  using Base::HandleConnect;
  using Base::HandleReceive;
  void Feed(const std::uint8_t* data, std::uint32_t len) {
    this->RecvData = data;
    this->RecvLen = len;
    HandleReceive();
  }
  void Feed(const std::string& bytes) {
    Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()),
         static_cast<std::uint32_t>(bytes.size()));
  }
};

// Takes every chunk out of a socket's send queue, oldest first.
std::vector<std::string> QueuedChunks(TCustomSocket& socket);

// Pumps the main thread until `done` or `ms` passed.
bool WaitFor(const std::function<bool()>& done, int ms = 10000);
// Pumps the main thread for `ms` (to prove that nothing more arrives).
void Settle(int ms = 150);

std::string Bytes(std::initializer_list<int> values);
// Big-endian port, and 127.0.0.1 as 4 bytes.
std::string PortBytes(std::uint16_t port);
std::uint32_t Loopback();

}  // namespace kestrava::testing
