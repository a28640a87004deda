// The client signed on to the scripted OSCAR server with direct connections
// installed: the status packet advertises the listening port, presence
// reports register contacts, and a contact's messages over a direct
// connection reach the client's events.
#include <gtest/gtest.h>

#include <algorithm>

#include "direct/ClientWiring.h"
#include "toolkit/MessageText.h"
#include "icq/client/ICQClient.h"
#include "toolkit/ICQLang.h"
#include "net/ICQSock.h"
#include "platform/MainThread.h"
#include "sim/OscarServer.h"
#include "support/peer_client.h"
#include "support/peers.h"

namespace kestrava::testing {
namespace {

constexpr std::uint32_t kBot = 100200300;
constexpr std::uint32_t kOwner = 400500600;
constexpr std::uint32_t kOwnerCookie = 0xA1B2C3D4;  // as the owner's client knows it

std::uint32_t Swap32(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// TLV 0x000C of a presence report: internal address, port, DC type,
// protocol version, DC cookie (as the server relays it), then versions.
Bytes DcInfoTlv(std::uint8_t dcType) {
  ByteWriter v;
  v.Raw({127, 0, 0, 1})
      .Be32(4000)
      .U8(dcType)
      .Be16(8)
      .Be32(kOwnerCookie)
      .Zeros(8)
      .Be32(0)
      .Be32(0)
      .Zeros(6);
  return ByteWriter().Tlv(0x000C, v.Get()).Take();
}
Bytes ExternalIpTlv() { return ByteWriter().Tlv(0x000A, Bytes{127, 0, 0, 1}).Take(); }

struct StatusDc {
  std::uint32_t ip = 0;
  std::uint32_t port = 0;
  std::uint32_t cookie = 0;
};

class ClientWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    client.SetICQServer("127.0.0.1");
    client.SetICQPort(server.LoginPort());
    client.SetUIN(kBot);
    client.SetPassword("secret");
    client.SetContactList({std::to_string(kOwner)});  // only contacts become peers
    const std::uint16_t first = FreeLoopbackPort();
    client.SetPortRangeFirst(first);
    client.SetPortRangeLast(static_cast<std::uint16_t>(std::min(first + 50, 65535)));
    client.OnError = [this](TICQClient*, TErrorType kind, const std::string& text) {
      errors.push_back(std::to_string(kind) + " " + text);
    };
    client.OnMessageRecv = [this](TICQClient* c, const std::string& msg, const std::string& uin) {
      EXPECT_EQ(c, &client);
      EXPECT_TRUE(IsMainThread());
      messages.push_back(uin + ": " + msg);
    };
  }
  void TearDown() override {
    client.OnConnectionFailed = nullptr;
    client.SignOff();
    server.Stop();
    PumpMainThreadUntil([] { return false; }, 20);
  }

  void SignOn() {
    client.SignOn(0, false);
    ASSERT_TRUE(PumpMainThreadUntil(
        [&] {
          auto f = server.FramesOf(OscarRole::Session);
          return client.SignedOn() && !f.empty() && f.back().IsSnac(0x0001, 0x0002);
        },
        10000));
  }

  StatusDc StatusFrame() {
    for (const OscarFrame& f : server.FramesOf(OscarRole::Session)) {
      if (!f.IsSnac(0x0001, 0x001E)) continue;
      const Bytes b = f.SnacBody();
      // TLV 6 (8 bytes), TLV 8 (6 bytes), then TLV C: address, port, ...
      EXPECT_GE(b.size(), 33u);
      if (b.size() < 33) return {};
      auto be32 = [&](std::size_t at) {
        return (std::uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
      };
      EXPECT_EQ(b[14], 0x00);
      EXPECT_EQ(b[15], 0x0C);
      StatusDc s;
      s.ip = std::uint32_t{b[18]} | (b[19] << 8) | (b[20] << 16) | (std::uint32_t{b[21]} << 24);
      s.port = be32(22);
      s.cookie = be32(29);
      return s;
    }
    ADD_FAILURE() << "no SNAC(01,1E)";
    return {};
  }

  void Presence(const std::vector<Bytes>& tlvs) {
    ASSERT_TRUE(server.SendSnac(server.LastConnection(OscarRole::Session),
                                OnlineSnac(std::to_string(kOwner), tlvs)));
    // The report is read when the status event comes.
    bool seen = false;
    client.OnStatusChange = [&](TICQClient*, const std::string&, std::uint32_t) { seen = true; };
    ASSERT_TRUE(PumpMainThreadUntil([&] { return seen; }, 10000));
    client.OnStatusChange = nullptr;
  }

  OscarServer server;
  TICQClient client{MakeDirectConnections};
  std::vector<std::string> errors;
  std::vector<std::string> messages;
};

TEST_F(ClientWiringTest, StatusAdvertisesTheListeningPortAndAnnouncedContactsTalkDirectly) {
  SignOn();
  ASSERT_TRUE(client.HasDirectManager());
  const StatusDc dc = StatusFrame();
  EXPECT_EQ(dc.ip, LocalAddress());
  EXPECT_GE(dc.port, client.PortRangeFirst());
  EXPECT_LE(dc.port, client.PortRangeLast());
  EXPECT_NE(dc.cookie, 0u);

  Presence({DcInfoTlv(4), ExternalIpTlv()});
  EXPECT_TRUE(errors.empty());

  // The raw trace of the peer packets reaches OnPktDirectParse with the
  // client as Sender: what came in (the init while the peer is not yet
  // known) and what went out (to the owner).
  std::vector<std::string> trace;
  client.OnPktDirectParse = [&](TICQClient* sender, const std::uint8_t*, std::uint32_t len,
                                bool incoming, const std::string& uin) {
    EXPECT_EQ(sender, &client);
    trace.push_back((incoming ? "in " : "out ") + std::to_string(len) + " " + uin);
  };
  PeerClient owner;
  ASSERT_TRUE(owner.Connect(static_cast<std::uint16_t>(dc.port)));
  PeerIntro init;
  init.addressedUIN = kBot;
  init.peerUIN = kOwner;
  init.port = init.port2 = 4000;
  init.cookie = Swap32(kOwnerCookie);  // a peer writes its cookie least significant byte first
  std::string why;
  ASSERT_TRUE(owner.Handshake(init, &why)) << why;
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 3),
            (std::vector<std::string>{"in 50 0", "out 6 400500600", "out 50 400500600"}));

  ASSERT_TRUE(owner.SendMessage(0x07EE, 0x0001, 0x0101, PlainMessageBody("help")));
  auto ack = owner.ReadPacket();
  ASSERT_TRUE(ack);
  EXPECT_TRUE(UnscrambleMessage(*ack));
  ASSERT_TRUE(PumpMainThreadUntil([&] { return !messages.empty(); }, 10000));
  EXPECT_EQ(messages[0], "400500600: help");

  // A text marked UTF-8 after its colours arrives in Windows-1251, and tells
  // the client that the owner reads Unicode (its replies go as UCS-2).
  EXPECT_FALSE(client.ReadsUnicode(kOwner));
  PeerBytes marked = PlainMessageBody("\xD1\x81\xD1\x82\xD0\xBE\xD0\xBF");  // "стоп"
  marked.insert(marked.end(), {static_cast<std::uint8_t>(kUtf8TextMark.size()), 0, 0, 0});
  marked.insert(marked.end(), kUtf8TextMark.begin(), kUtf8TextMark.end());
  ASSERT_TRUE(owner.SendMessage(0x07EE, 0x0001, 0x0102, marked));
  ASSERT_TRUE(owner.ReadPacket());
  ASSERT_TRUE(PumpMainThreadUntil([&] { return messages.size() >= 2; }, 10000));
  EXPECT_EQ(messages[1], "400500600: \xF1\xF2\xEE\xEF");
  EXPECT_TRUE(client.ReadsUnicode(kOwner));
}

TEST_F(ClientWiringTest, ContactsWithoutDirectDataAreWarnedAboutAndNotRegistered) {
  SignOn();
  const StatusDc dc = StatusFrame();
  // TLV 0x000A before 0x000C: judged with DC type 0.
  Presence({ExternalIpTlv(), DcInfoTlv(4)});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::to_string(ERR_WARNING) + " " + ErrorText(LANG_EN, 8));

  PeerClient owner;
  ASSERT_TRUE(owner.Connect(static_cast<std::uint16_t>(dc.port)));
  PeerIntro init;
  init.addressedUIN = kBot;
  init.peerUIN = kOwner;
  init.port = init.port2 = 4000;
  init.cookie = Swap32(kOwnerCookie);
  ASSERT_TRUE(owner.SendInit(init));
  EXPECT_TRUE(owner.WaitClosed());
  EXPECT_FALSE(owner.ReadPacket(0));
}

TEST_F(ClientWiringTest, SessionFailuresReachTheClientsErrorRelay) {
  SignOn();
  const StatusDc dc = StatusFrame();
  Presence({DcInfoTlv(4), ExternalIpTlv()});
  PeerClient owner;
  ASSERT_TRUE(owner.Connect(static_cast<std::uint16_t>(dc.port)));
  PeerIntro init;
  init.addressedUIN = kBot;
  init.peerUIN = kOwner;
  init.port = init.port2 = 4000;
  init.cookie = kOwnerCookie;  // byte order of the server's report: wrong
  ASSERT_TRUE(owner.SendInit(init));
  EXPECT_TRUE(owner.WaitClosed());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::to_string(ERR_INTERNAL) + " " + kDcTextSecurity);
  EXPECT_EQ(client.LastErrorText(), kDcTextSecurity);
}

TEST_F(ClientWiringTest, WithoutDirectConnectionsNothingIsAdvertisedOrRegistered) {
  client.SetDisableDirectConnections(true);
  SignOn();
  EXPECT_FALSE(client.HasDirectManager());
  const StatusDc dc = StatusFrame();
  EXPECT_EQ(dc.ip, 0u);
  EXPECT_EQ(dc.port, 0u);
  EXPECT_EQ(dc.cookie, 0u);
  Presence({ExternalIpTlv(), DcInfoTlv(4)});
  EXPECT_TRUE(errors.empty());
}

TEST_F(ClientWiringTest, SigningOnAgainReplacesTheManager) {
  SignOn();
  const StatusDc first = StatusFrame();
  Presence({DcInfoTlv(4), ExternalIpTlv()});
  PeerClient owner;
  ASSERT_TRUE(owner.Connect(static_cast<std::uint16_t>(first.port)));
  server.ClearFrames();
  SignOn();
  // The old manager, its sessions and its listener are gone.
  EXPECT_TRUE(owner.WaitClosed());
  EXPECT_TRUE(client.HasDirectManager());
}

TEST_F(ClientWiringTest, FileTransferEventsOfTheManagerAreRelayedToTheClient) {
  // No session raises them; the relays still keep their arguments: the
  // client as Sender for the OnFT events, the manager's Sender and a copy of
  // the record for the OnSendFile events.
  TDirectClientLink link(client);
  TDirectControl& m = link.Manager();
  TObject session;
  std::vector<std::string> seen;
  client.OnFTInit = [&](TICQClient* s, std::uint32_t uin, std::uint32_t count, std::uint32_t total,
                        std::uint32_t speed, const std::string& nick) {
    seen.push_back("init " + std::to_string(s == &client) + " " + std::to_string(uin) + " " +
                   std::to_string(count) + " " + std::to_string(total) + " " +
                   std::to_string(speed) + " " + nick);
  };
  client.OnFTStart = [&](TICQClient* s, std::uint32_t uin, const std::string& name,
                         std::uint32_t size, std::uint32_t speed) {
    seen.push_back("start " + std::to_string(s == &client) + " " + std::to_string(uin) + " " +
                   name + " " + std::to_string(size) + " " + std::to_string(speed));
  };
  client.OnFTFileData = [&](TICQClient* s, std::uint32_t uin, const std::uint8_t* data,
                            std::uint32_t len, bool last) {
    seen.push_back("data " + std::to_string(s == &client) + " " + std::to_string(uin) + " " +
                   std::string(reinterpret_cast<const char*>(data), len) + " " +
                   std::to_string(last));
  };
  client.OnSendFileStart = [&](void* s, std::uint32_t uin, TSendFileRec rec) {
    seen.push_back("sendstart " + std::to_string(s == &session) + " " + std::to_string(uin) + " " +
                   rec.Nick + " " + rec.Description + " " + std::to_string(rec.TotalSize));
  };
  client.OnSendFileData = [&](void* s, std::uint32_t uin, std::uint8_t*, std::uint32_t& len,
                              bool& last) {
    seen.push_back("senddata " + std::to_string(s == &session) + " " + std::to_string(uin));
    len = 7;
    last = true;
  };
  m.OnFTInit(&session, 11, 2, 300, 100, "Ann");
  m.OnFTStart(&session, 11, "a.txt", 300, 100);
  const std::uint8_t bytes[] = {'x', 'y'};
  m.OnFTFileData(&session, 11, bytes, 2, true);
  TSendFileRec rec;
  rec.Nick = "Bob";
  rec.Description = "photos";
  rec.TotalSize = 4096;
  m.OnSendFileStart(&session, 12, rec);
  std::uint8_t buf[8] = {};
  std::uint32_t len = 0;
  bool last = false;
  m.OnSendFileData(&session, 12, buf, len, last);
  EXPECT_EQ(seen, (std::vector<std::string>{"init 1 11 2 300 100 Ann", "start 1 11 a.txt 300 100",
                                            "data 1 11 xy 1", "sendstart 1 12 Bob photos 4096",
                                            "senddata 1 12"}));
  EXPECT_EQ(len, 7u) << "the handler's answers reach the manager";
  EXPECT_TRUE(last);
  EXPECT_FALSE(m.OnSendFileFinish) << "declared, never connected";
}

}  // namespace
}  // namespace kestrava::testing
