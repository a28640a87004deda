// A TICQClient wired to the scripted OSCAR server, with every event the tests
// look at written to one ordered log, and helpers to sign on and to wait
// while the main thread keeps running (socket events reach the client there).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "icq/client/ICQClient.h"
#include "platform/MainThread.h"
#include "sim/OscarServer.h"

namespace kestrava::testing {

inline constexpr std::uint32_t kBotUin = 123456;
inline constexpr const char* kBotPassword = "password";

// Waits (pumping the main thread) up to 10 s for `done`.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
  return PumpMainThreadUntil(done, timeoutMs);
}

// Pumps the main thread for `ms` milliseconds (to show that nothing happens).
inline void Settle(int ms = 150) {
  PumpMainThreadUntil([] { return false; }, ms);
}

class ClientFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Signs on against the scripted server and waits for OnLogin.
  void SignOnAndWait(std::uint32_t status = 0);
  // The server's session connection after sign-on.
  int SessionConn() const { return server.LastConnection(OscarRole::Session); }
  // Delivers a SNAC from the session server.
  void Deliver(const Bytes& snac) { ASSERT_TRUE(server.SendSnac(SessionConn(), snac)); }
  // Delivers a SNAC and waits until the client has seen it (its dump) and
  // the events it causes have run.
  void DeliverAndSettle(const Bytes& snac) {
    const std::size_t before = dumps.size();
    Deliver(snac);
    ASSERT_TRUE(WaitFor([&] { return dumps.size() > before; }));
  }
  // Waits until the server has recorded `n` frames on the session connection
  // after `from` (an index into FramesOf(Session)), and returns them.
  std::vector<OscarFrame> SessionFramesAfter(std::size_t from, std::size_t n);
  std::size_t SessionFrameCount() const { return server.FramesOf(OscarRole::Session).size(); }
  bool LogHas(const std::string& entry) const;
  void WaitLog(const std::string& entry);

  OscarServer server;
  // The direct-connection manager factory the client calls at sign-on; none
  // unless a test sets one.
  TDirectManagerFactory directFactory;
  TICQClient client{[this](TICQClient& c) {
    return directFactory ? directFactory(c) : std::unique_ptr<IDirectConnections>();
  }};
  std::vector<std::string> log;
  // Frames the client showed to OnPktParse, as "in <bytes>" / "out <bytes>".
  std::vector<std::string> dumps;
  bool wrongThread = false;
};

}  // namespace kestrava::testing
