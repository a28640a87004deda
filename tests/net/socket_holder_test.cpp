// TSocketHolder: the holder lets its socket go with Release(), so it may be
// reset inside the socket's own event, and replacing or destroying it never
// leaves a socket behind.
#include <gtest/gtest.h>

#include <atomic>
#include <utility>

#include "net/ICQSock.h"
#include "net/SocketHolder.h"
#include "net/net_fixture.h"
#include "net/scripted_peer.h"

namespace kestrava {
namespace {

using testing::PeerConn;
using testing::ScriptedPeer;
using testing::WaitFor;

// Counts its destruction (which may run on its own thread).
class GoneSocket : public TEventSocket {
 public:
  explicit GoneSocket(std::atomic<int>& gone) : gone_(gone) {}
  ~GoneSocket() override {
    StopThread();
    ++gone_;
  }

 private:
  std::atomic<int>& gone_;
};

TEST(SocketHolder, ResetInsideTheSocketsOwnEventEmptiesTheHolderAndDefersTheDestruction) {
  ScriptedPeer peer([](PeerConn& c) {
    c.Write("ping");
    c.ReadUntilClose(5000);
  });
  std::atomic<int> gone{0};
  TSocketHolder<TEventSocket> holder(new GoneSocket(gone));
  holder->Host = "127.0.0.1";
  holder->Port = peer.Port();
  holder->ProxyReady = true;
  bool emptyAndAliveInside = false;
  holder->OnReceive = [&](TObject*, const std::uint8_t*, std::uint32_t) {
    holder.reset();
    emptyAndAliveInside = !holder && gone.load() == 0;
  };
  holder->Connect();
  ASSERT_TRUE(WaitFor([&] { return gone.load() == 1; }));
  EXPECT_TRUE(emptyAndAliveInside);
  EXPECT_TRUE(peer.WaitDone()) << "the peer sees the connection close";
}

TEST(SocketHolder, ReplacingMovingAndDestroyingReleaseEachSocketOnce) {
  std::atomic<int> gone{0};
  {
    TSocketHolder<TEventSocket> a(new GoneSocket(gone));
    TSocketHolder<TEventSocket> b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(gone.load(), 0) << "a move hands the socket over";
    b = TSocketHolder<TEventSocket>(new GoneSocket(gone));
    EXPECT_EQ(gone.load(), 1) << "the replaced socket goes";
    a = std::move(b);
    EXPECT_FALSE(b);
    b.reset();  // empty: nothing to release
    EXPECT_EQ(gone.load(), 1);
  }
  EXPECT_EQ(gone.load(), 2) << "the holder's destruction releases the last one";
}

}  // namespace
}  // namespace kestrava
