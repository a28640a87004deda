// A whole conversation over a direct connection: the peer's messages reach
// the client's reading through the manager, and the answers reach the peer.
#include <gtest/gtest.h>

#include "direct/PeerMessages.h"
#include "direct_fixture.h"

namespace kestrava::testing {
namespace {

class ConversationTest : public DirectTest {
 protected:
  void SetUp() override {
    DirectTest::SetUp();
    sink.AutoAwayMessage = "away";
    sink.MessageRecv = [this](const std::string& m, const std::string& u) {
      EXPECT_TRUE(IsMainThread());
      messages.push_back(u + ": " + m);
    };
    sink.SendToPeer = [this](std::uint32_t uin, TPacketBuffer& p) {
      return manager->SendToPeer(uin, p);
    };
    onPacket = [this](std::uint32_t uin, TPacketBuffer& p, std::uint32_t len) {
      HandlePeerPacket(sink, uin, p, len);
    };
  }
  TPeerMessageSink sink;
  std::vector<std::string> messages;
};

TEST_F(ConversationTest, PlainMessageFromAnAnnouncedContactIsRaisedAndAcknowledged) {
  Announce();
  auto peer = ReadyPeer();
  ASSERT_TRUE(peer->SendMessage(0x07EE, 0x0001, 0x1234, PlainMessageBody("list 2")));
  auto ack = peer->ReadPacket();
  ASSERT_TRUE(ack);
  ASSERT_TRUE(UnscrambleMessage(*ack));
  EXPECT_EQ((*ack)[5] | ((*ack)[6] << 8), 0x07DA);
  EXPECT_EQ((*ack)[9] | ((*ack)[10] << 8), 0x1234);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "222222222: list 2");
  // The session passed the message on whole.
  ASSERT_FALSE(forwarded.empty());
  const RecordedPacket& last = forwarded.back();
  EXPECT_EQ(last.length, last.frame[0] + (last.frame[1] << 8) + 2u);
}

TEST_F(ConversationTest, AwayMessageRequestIsAnsweredWithTheAutoAwayText) {
  Announce();
  auto peer = ReadyPeer();
  ASSERT_TRUE(peer->SendMessage(0x07EE, 0x03E8, 3, PlainMessageBody("")));
  auto reply = peer->ReadPacket();
  ASSERT_TRUE(reply);
  ASSERT_TRUE(UnscrambleMessage(*reply));
  EXPECT_EQ(std::string(reply->begin() + 31, reply->end() - 1), "away");
  EXPECT_TRUE(messages.empty());
}

TEST_F(ConversationTest, MessagesBeforeTheIntroductionReachNobody) {
  Announce();
  PeerClient peer;
  ASSERT_TRUE(peer.Connect(manager->ListenPort()));
  ASSERT_TRUE(peer.SendMessage(0x07EE, 0x0001, 1, PlainMessageBody("shutdown")));
  EXPECT_TRUE(peer.QuietFor(100));
  EXPECT_TRUE(messages.empty());
  // And a contact whose session has not finished (no kind 3) gets no answer.
  ASSERT_TRUE(peer.SendInit(ValidInit()));
  ASSERT_TRUE(peer.ReadPacket());
  ASSERT_TRUE(peer.ReadPacket());
  ASSERT_TRUE(peer.SendMessage(0x07EE, 0x0001, 2, PlainMessageBody("hello")));
  ASSERT_TRUE(PumpMainThreadUntil([&] { return !messages.empty(); }, 10000))
      << "the contact has proved who it is";
  EXPECT_EQ(messages, std::vector<std::string>{"222222222: hello"});
  // The acknowledgement would have been sent before the event.
  EXPECT_TRUE(peer.QuietFor(50));
}

}  // namespace
}  // namespace kestrava::testing
