// The link's reassembly of FLAP frames from arbitrary chunks, its limits, and
// what it does with no connection.
#include <gtest/gtest.h>

#include <random>

#include "icq/client/ICQNet.h"
#include "toolkit/ICQLang.h"
#include "sim/OscarPackets.h"

namespace kestrava::testing {
namespace {

class ReassemblyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link.OnFrameReceived = [this](const TFlapHeader& h, const std::uint8_t* data) {
      frames.push_back(Flap(h.Channel, h.Seq, Bytes(data, data + h.Length)));
      events.push_back("frame");
    };
    link.OnFrameDump = [this](TICQNet*, const std::uint8_t* buf, bool incoming, std::uint32_t len) {
      events.push_back(std::string(incoming ? "dump-in " : "dump-out ") + std::to_string(len));
      dumped.emplace_back(buf, buf + len);
    };
    link.OnLinkError = [this](TICQNet*, TErrorType kind, const std::string& text) {
      events.push_back("error " + std::to_string(kind) + " " + text);
    };
    link.OnLinkFailed = [this](TICQNet*) { events.push_back("failed"); };
    link.OnLinkClosed = [this](TICQNet*) { events.push_back("closed"); };
  }
  void Feed(const Bytes& b) { link.ReceiveBytes(b.data(), b.size()); }

  TICQNet link;
  std::vector<Bytes> frames;
  std::vector<Bytes> dumped;
  std::vector<std::string> events;
};

TEST_F(ReassemblyTest, TwoFramesAndAPartialThirdInOneChunk) {
  const Bytes a = Flap(2, 1, FromText("first"));
  const Bytes b = Flap(2, 2, FromText("second!"));
  const Bytes c = Flap(5, 3, FromText("third"));
  Bytes chunk = a;
  chunk.insert(chunk.end(), b.begin(), b.end());
  chunk.insert(chunk.end(), c.begin(), c.begin() + 3);
  Feed(chunk);
  ASSERT_EQ(frames, (std::vector<Bytes>{a, b}));
  Feed(Bytes(c.begin() + 3, c.end()));
  ASSERT_EQ(frames, (std::vector<Bytes>{a, b, c}));
  // Each frame is shown whole, header included, before it is delivered.
  EXPECT_EQ(events, (std::vector<std::string>{"dump-in 11", "frame", "dump-in 13", "frame",
                                              "dump-in 11", "frame"}));
  EXPECT_EQ(dumped, frames);
}

TEST_F(ReassemblyTest, AnySplitOfTheStreamGivesTheSameFrames) {
  std::vector<Bytes> expected;
  Bytes stream;
  for (int i = 0; i < 40; ++i) {
    Bytes payload(static_cast<std::size_t>(i * 37 % 300), static_cast<std::uint8_t>(i));
    expected.push_back(
        Flap(static_cast<std::uint8_t>(1 + i % 5), static_cast<std::uint16_t>(i), payload));
    stream.insert(stream.end(), expected.back().begin(), expected.back().end());
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    frames.clear();
    std::size_t pos = 0;
    while (pos < stream.size()) {
      std::size_t n = std::min<std::size_t>(stream.size() - pos, 1 + rng() % (round == 0 ? 1 : 97));
      link.ReceiveBytes(stream.data() + pos, n);
      pos += n;
    }
    ASSERT_EQ(frames, expected) << "round " << round;
  }
}

TEST_F(ReassemblyTest, EmptyFrameAndTheLargestFrame) {
  Feed(Bytes{0x2A, 0x05, 0x00, 0x09, 0x00, 0x00});
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], Flap(5, 9, {}));
  const Bytes big = Flap(2, 1, Bytes(8192, 0xAB));
  Feed(big);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1], big);
}

// A stream that can no longer be framed is a failed connection: the error,
// then OnLinkFailed, so an owner that was online learns that it is not.
TEST_F(ReassemblyTest, OversizedHeaderIsAProtocolErrorAndTheRestIsIgnored) {
  Bytes chunk{0x2A, 0x02, 0x00, 0x01, 0x20, 0x01};
  chunk.resize(chunk.size() + 9000, 0x2A);  // more than the area could hold
  Feed(chunk);
  Feed(Flap(2, 2, FromText("later")));
  EXPECT_EQ(events, (std::vector<std::string>{"error 4 " + ErrorText(LANG_EN, 1), "failed"}));
  EXPECT_TRUE(frames.empty());
  // A new connection starts clean.
  link.Settings.Proxy.Type = static_cast<TProxyType>(5);
  link.Open();
  Feed(Flap(2, 3, FromText("fresh")));
  EXPECT_EQ(frames.size(), 1u);
}

TEST_F(ReassemblyTest, BadMarkerIsRejectedOnceTheFrameIsComplete) {
  link.ErrorLanguage = LANG_RU;
  Bytes bad = Flap(2, 1, FromText("abc"));
  bad[0] = 0x2B;
  Feed(Bytes(bad.begin(), bad.end() - 1));
  EXPECT_TRUE(events.empty());
  Feed(Bytes(bad.end() - 1, bad.end()));
  EXPECT_EQ(events, (std::vector<std::string>{"error 4 " + ErrorText(LANG_RU, 3), "failed"}));
  EXPECT_TRUE(frames.empty());
}

TEST_F(ReassemblyTest, NoConnectionMeansNothingIsSentOrReported) {
  const Bytes frame = Flap(2, 1, FromText("x"));
  link.SendFrame(frame.data(), frame.size());
  link.Settings.Proxy.Type = static_cast<TProxyType>(5);  // not a route: Open stays idle
  link.Open();
  EXPECT_FALSE(link.HasMainSocket());
  link.SendFrame(frame.data(), frame.size());
  link.ReleaseSockets();
  EXPECT_TRUE(events.empty());
  link.Close();
  EXPECT_EQ(events, (std::vector<std::string>{"closed"}));
}

TEST_F(ReassemblyTest, ACallbackThatReopensTheLinkEndsTheChunk) {
  link.OnFrameReceived = [this](const TFlapHeader& h, const std::uint8_t*) {
    events.push_back("frame " + std::to_string(h.Seq));
    link.Settings.Proxy.Type = P_NONE;
    link.Settings.Server = "127.0.0.1";
    link.Settings.Port = 1;  // nothing listens there; the attempt fails later
    link.Open();
  };
  Bytes chunk = Flap(2, 1, {});
  const Bytes second = Flap(2, 2, {});
  chunk.insert(chunk.end(), second.begin(), second.end());
  Feed(chunk);
  EXPECT_EQ(events, (std::vector<std::string>{"dump-in 6", "frame 1"}));
  link.OnLinkFailed = nullptr;
  link.ReleaseSockets();
}

// A link with a stand-in transport opens no socket: between Open and Close
// its frames go to the transport (dumped first, as on a socket), before and
// after they are dropped.
TEST_F(ReassemblyTest, AStandInTransportTakesTheFramesWhileTheLinkIsOpen) {
  std::vector<Bytes> written;
  link.SetTransport([&](const std::uint8_t* data, std::size_t length) {
    events.push_back("write " + std::to_string(length));
    written.emplace_back(data, data + length);
  });
  const Bytes a = Flap(2, 1, FromText("a"));
  const Bytes b = Flap(2, 2, FromText("bb"));
  link.SendFrame(a.data(), a.size());  // not open yet
  link.Open();
  EXPECT_FALSE(link.HasMainSocket());
  link.SendFrame(b.data(), b.size());
  link.Close();
  link.SendFrame(a.data(), a.size());
  EXPECT_EQ(written, std::vector<Bytes>{b});
  EXPECT_EQ(events, (std::vector<std::string>{"dump-out 8", "write 8", "closed"}));
}

}  // namespace
}  // namespace kestrava::testing
