// Cutting the byte stream into frames: blocks are fed straight into an
// accepted session, so the split points are exactly the chosen ones.
#include <gtest/gtest.h>

#include "direct_fixture.h"

namespace kestrava::testing {
namespace {

PeerBytes Frame(std::uint32_t announced, std::uint8_t kind, std::size_t bodyBytes) {
  PeerBytes b{static_cast<std::uint8_t>(announced & 0xFF),
              static_cast<std::uint8_t>(announced >> 8)};
  if (bodyBytes > 0) b.push_back(kind);
  for (std::size_t i = 1; i < bodyBytes; ++i) b.push_back(static_cast<std::uint8_t>(i));
  return b;
}

PeerBytes Cat(PeerBytes a, const PeerBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class FramingTest : public DirectTest {
 protected:
  // An accepted session whose peer never speaks; the test feeds it.
  TicqBaseDC* Session() {
    EXPECT_TRUE(peer.Connect(manager->ListenPort()));
    EXPECT_TRUE(WaitSessions(1));
    return manager->SessionCount() == 1 ? manager->SessionAt(0) : nullptr;
  }
  void Feed(TicqBaseDC* s, const PeerBytes& stream, const std::vector<std::size_t>& cuts) {
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
      s->Receive(stream.data() + at, static_cast<std::uint32_t>(cut - at));
      at = cut;
    }
    s->Receive(stream.data() + at, static_cast<std::uint32_t>(stream.size() - at));
  }
  std::vector<std::size_t> IncomingDumpSizes() const {
    std::vector<std::size_t> v;
    for (const auto& d : dumps)
      if (d.incoming) v.push_back(d.bytes.size());
    return v;
  }
  PeerClient peer;
};

struct FramingCase {
  const char* name;
  PeerBytes stream;
  std::vector<std::size_t> cuts;            // block boundaries
  std::vector<std::size_t> handled;         // frame sizes seen by HandlePacket, in order
  std::vector<std::uint32_t> forwardedLen;  // lengths passed on to the client
};

TEST_F(FramingTest, FramesAreHandledOnceEachWhateverTheBlocks) {
  const PeerBytes f20 = Frame(20, 0x05, 20);
  const PeerBytes f1 = Frame(1, 0x07, 1);
  const FramingCase cases[] = {
      {"split 1, 10, rest", f20, {1, 11}, {22}, {3}},
      {"byte by byte",
       f20,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21},
       {22},
       {3}},
      {"two frames in one block", Cat(f20, f1), {}, {22, 3}, {3, 3}},
      {"empty frame completes after its prefix", Cat(Frame(0, 0, 0), f1), {2}, {2, 3}, {3, 3}},
      {"largest frame that fits",
       Frame(kDcMaxFrameBody, 0x09, kDcMaxFrameBody),
       {4000},
       {kDcMaxFrameBody + 2},
       {3}},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.name);
    dumps.clear();
    forwarded.clear();
    TicqBaseDC* s = Session();
    ASSERT_NE(s, nullptr);
    Feed(s, c.stream, c.cuts);
    EXPECT_EQ(IncomingDumpSizes(), c.handled);
    std::vector<std::uint32_t> lens;
    for (const auto& f : forwarded) lens.push_back(f.length);
    EXPECT_EQ(lens, c.forwardedLen);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(manager->SessionCount(), 1u);
    peer.Close();
    ASSERT_TRUE(WaitSessions(0));
  }
}

TEST_F(FramingTest, EmptyFrameDoesNotShowTheKindOfTheFrameBefore) {
  TicqBaseDC* s = Session();
  ASSERT_NE(s, nullptr);
  // A kind-2 frame from a peer that never introduced itself is ignored; the
  // empty frame after it must read as kind 0, not as a second kind 2.
  Feed(s, Cat(Frame(3, 0x02, 3), Frame(0, 0, 0)), {});
  ASSERT_EQ(forwarded.size(), 1u);
  EXPECT_EQ(forwarded[0].length, 3u);
  EXPECT_EQ(forwarded[0].frame[2], 0u);
}

TEST_F(FramingTest, FramesThatDoNotFitTheRecordEndTheSession) {
  for (std::uint32_t announced : {8191u, 8192u, 8193u, 65535u}) {
    SCOPED_TRACE(announced);
    errors.clear();
    errorSenders.clear();
    dumps.clear();
    TicqBaseDC* s = Session();
    ASSERT_NE(s, nullptr);
    // The announcement alone is refused; what follows in the block is not
    // looked at.
    Feed(s, Cat(Frame(announced, 0x02, 0), Frame(1, 0x05, 1)), {});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], kDcTextBufferOverrun);
    EXPECT_EQ(errorSenders[0], s);
    EXPECT_TRUE(IncomingDumpSizes().empty());
    EXPECT_EQ(manager->SessionCount(), 0u) << "the session leaves the manager at once";
    EXPECT_TRUE(peer.WaitClosed());
    // Bytes arriving after the drop reach nobody.
    PumpMainThreadUntil([] { return false; }, 20);
  }
}

TEST_F(FramingTest, MessagesFromAPeerThatHasNotProvedItselfAreNotPassedOn) {
  Announce();
  TicqBaseDC* s = Session();
  ASSERT_NE(s, nullptr);
  Feed(s, Framed(ScrambledMessage(0x07EE, 1, 7, PlainMessageBody("list"))), {});
  EXPECT_TRUE(forwarded.empty());
  EXPECT_EQ(IncomingDumpSizes().size(), 1u) << "still shown to the dump";
}

}  // namespace
}  // namespace kestrava::testing
