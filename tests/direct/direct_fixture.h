// Shared set-up of the direct-connection tests: a manager listening on a
// loopback port range of its own, its events recorded, and a scripted peer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "direct/ICQDirect2.h"
#include "net/ICQSock.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "support/peer_client.h"
#include "support/peers.h"

namespace kestrava::testing {

inline constexpr std::uint32_t kOwnUIN = 111111111;
inline constexpr std::uint32_t kPeerUIN = 222222222;
inline constexpr std::uint32_t kPeerCookie = 0x12345678;

struct RecordedPacket {
  std::uint32_t uin = 0;
  std::uint32_t length = 0;
  std::vector<std::uint8_t> frame;  // the packet record's first `length` bytes
};

struct RecordedDump {
  TObject* sender = nullptr;
  std::vector<std::uint8_t> bytes;
  bool incoming = false;
  std::uint32_t uin = 0;
};

class DirectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTickSourceForTesting([this] { return tick; });
    MakeManager(kOwnUIN);
  }

  // A new listening manager for `ownUIN` in place of the current one, its
  // events recorded.
  void MakeManager(std::uint32_t ownUIN) {
    manager.reset();
    PumpMainThreadUntil([] { return false; }, 20);
    // A range of its own (other tests run beside this one); the manager
    // passes over any port of it that something else holds.
    const std::uint16_t first = FreeLoopbackPort();
    ports = {first, static_cast<std::uint16_t>(std::min(first + 50, 65535))};
    manager = std::make_unique<TDirectControl>(ownUIN, ports);
    ASSERT_TRUE(manager->Listening());
    ASSERT_NE(manager->ListenPort(), 0);
    manager->OnError = [this](TObject* sender, TErrorType type, const std::string& text) {
      errors.push_back(text);
      errorSenders.push_back(sender);
      EXPECT_EQ(type, ERR_INTERNAL);
      EXPECT_TRUE(IsMainThread());
    };
    manager->OnPeerPacket = [this](TMySocket*, std::uint32_t uin, TPacketBuffer& packet,
                                   std::uint32_t length) {
      EXPECT_TRUE(IsMainThread());
      RecordedPacket r;
      r.uin = uin;
      r.length = length;
      r.frame.assign(packet.Data, packet.Data + std::min<std::uint32_t>(length, 8192));
      forwarded.push_back(r);
      if (onPacket) onPacket(uin, packet, length);
    };
    manager->OnPeerPacketDump = [this](TObject* sender, const std::uint8_t* buf, std::uint32_t len,
                                       bool incoming, std::uint32_t uin) {
      dumps.push_back({sender, std::vector<std::uint8_t>(buf, buf + len), incoming, uin});
    };
  }

  void TearDown() override {
    manager.reset();
    // Let deferred destructions run before the next test.
    PumpMainThreadUntil([] { return false; }, 20);
    SetTickSourceForTesting(nullptr);
  }

  PeerIntro ValidInit(std::uint32_t peerUIN = kPeerUIN, std::uint32_t cookie = kPeerCookie) {
    PeerIntro s;
    s.addressedUIN = kOwnUIN;
    s.port = s.port2 = 4000;
    s.peerUIN = peerUIN;
    s.cookie = cookie;
    return s;
  }

  void Announce(std::uint32_t uin = kPeerUIN, std::uint32_t cookie = kPeerCookie) {
    manager->AddOrUpdatePeer(uin, cookie, 0x0100007F, 0x0100007F, 4000);
  }

  // Waits until the manager holds `n` sessions.
  bool WaitSessions(std::size_t n, int ms = 10000) {
    return PumpMainThreadUntil([&] { return manager->SessionCount() == n; }, ms);
  }

  // A peer that has completed the whole handshake as the announced contact.
  std::unique_ptr<PeerClient> ReadyPeer(std::uint32_t uin = kPeerUIN,
                                        std::uint32_t cookie = kPeerCookie) {
    auto peer = std::make_unique<PeerClient>();
    std::string why;
    EXPECT_TRUE(peer->Connect(manager->ListenPort()));
    EXPECT_TRUE(peer->Handshake(ValidInit(uin, cookie), &why)) << why;
    // The kind-3 answer is sent before Ready is set; let the main thread
    // finish that notification.
    const PeerEntry* e = manager->FindPeer(uin);
    EXPECT_NE(e, nullptr);
    if (e != nullptr) PumpMainThreadUntil([e] { return e->Ready; }, 10000);
    return peer;
  }

  std::uint32_t tick = 1000;
  // The port range of the current manager.
  TPortRange ports;
  std::unique_ptr<TDirectControl> manager;
  std::vector<std::string> errors;
  std::vector<TObject*> errorSenders;
  std::vector<RecordedPacket> forwarded;
  std::vector<RecordedDump> dumps;
  std::function<void(std::uint32_t, TPacketBuffer&, std::uint32_t)> onPacket;
};

}  // namespace kestrava::testing
