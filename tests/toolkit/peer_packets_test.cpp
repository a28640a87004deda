// Direct-connection packets and their scrambling: the table, the reference
// vectors with chosen draws, the check value's tests on receipt, and the
// handshake and acknowledgement packets byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "toolkit/DcCrypt.h"
#include "toolkit/PeerPackets.h"
#include "platform/Clock.h"
#include "toolkit/bytes_hex.h"

namespace kestrava {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::Ip;
using testing::HexOf;
using testing::Written;

// Replaces the process-wide generator for one test; records the bounds
// asked for and answers from a script.
class ScriptedRandom : public ::testing::Test {
 protected:
  // The first call to the generator returns checkPosDraw and every later call returns
  // tableIndexDraw. Each bound the code asks for is appended to bounds_.
  void Script(std::uint32_t checkPosDraw, std::uint32_t tableIndexDraw) {
    SetRandomSourceForTesting([this, checkPosDraw, tableIndexDraw](std::uint32_t n) {
      bounds_.push_back(n);
      return bounds_.size() == 1 ? checkPosDraw : tableIndexDraw;
    });
  }
  // An empty function puts the default generator back, so later tests do not see the script.
  void TearDown() override { SetRandomSourceForTesting({}); }
  std::vector<std::uint32_t> bounds_;
};

TEST(DcTableData, IsTheStartOfTheLicenceNotice) {
  const std::string notice =
      "As part of this software beta version Mirabilis is granting a limited access to the ICQ network, "
      "servers, directories, listings, information and databases (\"ICQ Services and Information\"). The "
      "ICQ Service and Information may databases (\"ICQ Services and Information\"). The ICQ Service and "
      "Information may";
  // The length is asserted first so that a changed notice fails here rather than as a confusing
  // mismatch of bytes.
  ASSERT_EQ(notice.size(), 304u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(DcTable), 256), notice.substr(0, 256));
}

// Start byte 02, then the area: four zero bytes and byte i = i mod 256.
std::vector<std::uint8_t> VectorPlaintext(std::size_t areaSize) {
  // Area bytes 0 to 3 are the slot for the check and stay zero. The cast makes byte i equal i mod
  // 256.
  std::vector<std::uint8_t> packet(areaSize + 1, 0);
  packet[0] = 0x02;
  for (std::size_t i = 4; i < areaSize; ++i) packet[i + 1] = static_cast<std::uint8_t>(i);
  return packet;
}

// Gives the area size, the chosen check position m and table index x2, the check word they
// produce, and the scrambled area as hex.
struct Vector {
  std::size_t size;
  std::uint8_t m, x2;
  std::uint32_t check;
  const char* cipher;
};

const Vector kVectors[] = {
    {40, 20, 100, 0x10ED608F,
     "8f60ed103444c13f3648cd330c0d0e0f101112131415161718191a1b1c1d1e1f2021222324252627"},
    {27, 10, 0, 0x0EF304B8, "b804f30e1513a0f108090a0b0c0d0e0f101112131415161718191a"},
    {300, 254, 219, 0xFA07DF97,
     "97df07fadcf4ef23eef8e32fd3fce72bfae0fb37fae4ff338fe8f33fc4ecf73bc9d0cb07c1d4cf03c1d8c30fcfdcc70b"
     "d0c0db17ddc4df13d8c8d31fe4ccd71ba4b0ab679fb4af6392b8a36f4c4d4e4f505152535455565758595a5b5c5d5e5f"
     "606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f808182838485868788898a8b8c8d8e8f"
     "909192939495969798999a9b9c9d9e9fa0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf"
     "c0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3e4e5e6e7e8e9eaebecedeeef"
     "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
     "202122232425262728292a2b"},
};

TEST(DcScrambling, ReferenceVectorsBothWays) {
  for (const Vector& v : kVectors) {
    auto packet = VectorPlaintext(v.size);
    // For version 8 the start byte is included in the pointer and length, and it must stay 02.
    ASSERT_TRUE(DcEncrypt(packet.data(), packet.size(), 8, v.m, v.x2)) << v.size;
    EXPECT_EQ(packet[0], 0x02);
    EXPECT_EQ(HexOf(packet.data() + 1, v.size), Hex(v.cipher)) << v.size;
    std::uint32_t check = 0;
    // The check is read little-endian from area bytes 0 to 3, that is, packet[1] to packet[4].
    for (int k = 3; k >= 0; --k) check = check << 8 | packet[1 + k];
    EXPECT_EQ(check, v.check);

    // Unscrambling restores every byte but the check, which stays.
    ASSERT_TRUE(DcDecrypt(packet.data(), packet.size(), 8)) << v.size;
    auto expected = VectorPlaintext(v.size);
    // Decryption leaves the check in place, so those four bytes are copied from the scrambled
    // packet into the plain expectation.
    std::memcpy(expected.data() + 1, packet.data() + 1, 4);
    EXPECT_EQ(packet, expected) << v.size;

    // Versions up to 6 have no start byte: the same area, the same bytes.
    auto area = VectorPlaintext(v.size);
    // Here the pointer skips the start byte and the length is only the area.
    ASSERT_TRUE(DcEncrypt(area.data() + 1, v.size, 6, v.m, v.x2));
    EXPECT_EQ(HexOf(area.data() + 1, v.size), Hex(v.cipher));
  }
}

TEST_F(ScriptedRandom, DrawsComeFromTheGenerator) {
  const Vector& v = kVectors[0];
  // The first draw is an offset added to DcLowestCheckPos, so for the first vector, m 20, the
  // script answers m minus the lowest position.
  Script(v.m - DcLowestCheckPos, v.x2);
  auto packet = VectorPlaintext(v.size);
  // Without m and x2 the four-argument form draws both from the generator, and the output must
  // match the vector built from the same values.
  ASSERT_TRUE(DcEncrypt(packet.data(), packet.size(), 8));
  EXPECT_EQ(HexOf(packet.data() + 1, v.size), Hex(v.cipher));
  // M is drawn from 10 .. size - 1, X2 below 220.
  EXPECT_EQ(bounds_,
            (std::vector<std::uint32_t>{static_cast<std::uint32_t>(v.size) - DcLowestCheckPos,
                                        DcTableIndexBound}));
}

TEST_F(ScriptedRandom, LongPacketsDrawTheCheckBelowTheCap) {
  Script(0, 0);
  // 1001 bytes minus the start byte is an area of 1000, yet the bound asked for comes from
  // DcLongPacketCap rather than from the size.
  std::vector<std::uint8_t> packet(1001, 0x55);
  ASSERT_TRUE(DcEncrypt(packet.data(), packet.size(), 8));
  EXPECT_EQ(bounds_.front(), DcLongPacketCap - DcLowestCheckPos);
}

// Areas of 12 bytes: only the check word is scrambled, so a test can set
// the check to any value t XOR B and see how the receiver judges it.
TEST(DcScrambling, ReceiverTestsTheCheckValue) {
  // The mix repeats area bytes 4 and 6 in alternating byte lanes. XOR with it turns a chosen m,
  // x1, x2, x3 straight into the stored check. The cases show a check is accepted when m is at
  // least 10 and inside the area, when x1 is the complement of area[m], and, for x2 below 220,
  // when x3 is the complement of DcTable[x2].
  const std::vector<std::uint8_t> plain = Bytes("02 00 00 00 00 A1 B2 C3 D4 E5 F6 07 18");
  const std::uint8_t* area = plain.data() + 1;
  const std::uint32_t mix = std::uint32_t{area[4]} << 24 | std::uint32_t{area[6]} << 16 |
                            std::uint32_t{area[4]} << 8 | area[6];
  auto notByte = [](std::uint8_t b) { return static_cast<std::uint8_t>(~b); };
  struct Case {
    const char* name;
    std::uint32_t m, x1, x2, x3;
    bool accepted;
  } const cases[] = {
      {"consistent", 11, notByte(area[11]), 0, notByte(DcTable[0]), true},
      {"consistent, index 219", 10, notByte(area[10]), 219, notByte(DcTable[219]), true},
      {"position below 10", 9, notByte(area[9]), 0, notByte(DcTable[0]), false},
      {"position at the end", 12, 0, 0, notByte(DcTable[0]), false},
      {"wrong byte at the position", 11, area[11], 0, notByte(DcTable[0]), false},
      {"wrong table byte", 11, notByte(area[11]), 5, DcTable[5], false},
      {"index 220 and up is not tested", 11, notByte(area[11]), 230, 0x00, true},
  };
  for (const auto& c : cases) {
    auto packet = plain;
    const std::uint32_t check = (c.m << 24 | c.x1 << 16 | c.x2 << 8 | c.x3) ^ mix;
    // The check is stored low byte first into packet[1] to packet[4].
    for (int k = 0; k < 4; ++k) packet[1 + k] = static_cast<std::uint8_t>(check >> (8 * k));
    EXPECT_EQ(DcDecrypt(packet.data(), packet.size(), 8), c.accepted) << c.name;
  }
}

TEST(DcScrambling, RoundTripOverSizesAndDraws) {
  // A fixed seed makes every size and draw repeat from run to run.
  std::mt19937 random(20261216);
  for (std::size_t size = 11; size <= 700; ++size) {
    std::vector<std::uint8_t> packet(size + 1);
    for (auto& b : packet) b = static_cast<std::uint8_t>(random());
    packet[0] = 0x02;
    // m is drawn from DcLowestCheckPos up to the smaller of the area size and DcLongPacketCap, the
    // same range the library draws from.
    const auto top = static_cast<std::uint32_t>(std::min<std::size_t>(size, DcLongPacketCap));
    const auto m =
        static_cast<std::uint8_t>(DcLowestCheckPos + random() % (top - DcLowestCheckPos));
    const auto x2 = static_cast<std::uint8_t>(random() % 256);
    const auto original = packet;
    ASSERT_TRUE(DcEncrypt(packet.data(), packet.size(), 8, m, x2));
    ASSERT_TRUE(DcDecrypt(packet.data(), packet.size(), 8)) << size;
    // Only bytes from index 5 on are compared, since the four check bytes have changed.
    ASSERT_TRUE(std::equal(packet.begin() + 5, packet.end(), original.begin() + 5)) << size;
    // The plain byte at m is changed before scrambling, and the scrambled byte is changed back
    // afterwards. The unscrambled byte at m then differs from the one the check was built on, and
    // it must be rejected.
    packet[1 + m] ^= 0x01;  // a changed byte at the check position is caught
    ASSERT_TRUE(DcEncrypt(packet.data(), packet.size(), 8, m, x2));
    packet[1 + m] ^= 0x01;
    ASSERT_FALSE(DcDecrypt(packet.data(), packet.size(), 8)) << size;
  }
}

TEST(DcScrambling, TooShortToScrambleIsLeftAlone) {
  // Sizes up to 11, start byte included, leave an area of at most 10 bytes. Both calls return
  // false and touch nothing.
  for (std::size_t size : {0u, 1u, 5u, 11u}) {  // 11 with the start byte is a 10-byte area
    std::vector<std::uint8_t> packet(size, 0x5A);
    const auto original = packet;
    EXPECT_FALSE(DcEncrypt(packet.data(), packet.size(), 8)) << size;
    EXPECT_FALSE(DcDecrypt(packet.data(), packet.size(), 8)) << size;
    EXPECT_EQ(packet, original) << size;
  }
  std::vector<std::uint8_t> packet(40, 0x5A);
  const auto original = packet;
  EXPECT_FALSE(DcEncrypt(packet.data(), packet.size(), 8, 9, 0));   // position below 10
  // A 40-byte packet has a 39-byte area, so position 39 lies one past its last byte.
  EXPECT_FALSE(DcEncrypt(packet.data(), packet.size(), 8, 39, 0));  // position past the area
  EXPECT_EQ(packet, original);
}

TEST(PeerPackets, HandshakePackets) {
  TPacketBuffer buf;
  // Numbers are stored little-endian (123456 as 40 E2 01 00, port 5000 as 88 13 00 00), while the
  // addresses and the first argument appear in the order given. The 2B 00 field is 43, the count
  // of bytes after it, making 48 in all.
  BuildPeerInit(buf, 0x11223344, 123456, false, Ip(10, 0, 0, 5), Ip(10, 0, 0, 6), 5000, 7654321);
  EXPECT_EQ(Written(buf), Hex("FF 08 00 2B 00  40 E2 01 00  00 00  88 13 00 00  B1 CB 74 00"
                              "0A 00 00 05  0A 00 00 06  04  88 13 00 00  11 22 33 44"
                              "50 00 00 00  03 00 00 00  00 00 00 00"));
  // The buffer starts again from 0, so the call still yields 48 bytes. Only byte 27 changes with
  // the flag, from 04 to 02.
  BuildPeerInit(buf, 0, 0, true, 0, 0, 0, 0);
  EXPECT_EQ(buf.Cursor, 48);
  EXPECT_EQ(buf.Data[27], 0x02);

  BuildPeerInit2(buf, false);
  EXPECT_EQ(Written(buf), Hex("03 0A 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                              "00 00 00 00 00 00 00 00 01 00 04 00"));
  BuildPeerInit2(buf, true);
  EXPECT_EQ(Written(buf), Hex("03 0A 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00"
                              "01 00 04 00 00 00 00 00 00 00 00 00"));
  BuildPeerInitAck(buf);
  EXPECT_EQ(Written(buf), Hex("01 00 00 00"));
  // 0x07EE appears as EE 07 and 0xFFFE as FE FF, low byte first.
  BuildPeerMessageHeader(buf, 0x07EE, 0x0001, false, 0xFFFE);
  EXPECT_EQ(
      Written(buf),
      Hex("02 00 00 00 00 EE 07 0E 00 FE FF 00 00 00 00 00 00 00 00 00 00 00 00 01 00 01 00"));
}

TEST_F(ScriptedRandom, AcknowledgementsAreScrambledPlainPackets) {
  struct Case {
    const char* name;
    void (*build)(TPacketBuffer&);
    const char* plain;
  } const cases[] = {
      {"ack", [](TPacketBuffer& b) { BuildPeerAck(b, 0x1234); },
       "02 00 00 00 00 DA 07 0E 00 34 12 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00"
       "00 00  01 00 00  00 00 00 00  FF FF FF 00"},
      {"auto reply", [](TPacketBuffer& b) { BuildPeerAutoReply(b, "away", 0x03E8, 5); },
       "02 00 00 00 00 DA 07 0E 00 05 00 00 00 00 00 00 00 00 00 00 00 00 00 E8 03 00 00"
       "00 00  05 00 61 77 61 79 00"},
      {"auto reply, empty text", [](TPacketBuffer& b) { BuildPeerAutoReply(b, "", 0x03E8, 5); },
       "02 00 00 00 00 DA 07 0E 00 05 00 00 00 00 00 00 00 00 00 00 00 00 00 E8 03 00 00"
       "00 00  00 00"},
  };
  for (const auto& c : cases) {
    // bounds_ keeps every draw, so it is emptied before each builder is run.
    bounds_.clear();
    // The first draw of 3 plus the lowest position 10 gives m = 13.
    Script(3, 17);  // M = 13, X2 = 17
    TPacketBuffer buf;
    c.build(buf);
    auto expected = Bytes(c.plain);
    // The expectation scrambles the plain bytes with the same m and x2 the script hands the
    // builder, so the test shows the builder scrambles exactly those plain bytes.
    ASSERT_TRUE(DcEncrypt(expected.data(), expected.size(), 8, 13, 17));
    EXPECT_EQ(Written(buf), HexOf(expected)) << c.name;
    EXPECT_EQ(bounds_.front(), expected.size() - 1 - DcLowestCheckPos) << c.name;
  }
}

TEST(PeerPackets, LongAwayTextIsCutAndStillUnscrambles) {
  TPacketBuffer buf;
  // 10000 letters cannot fit, so the text is cut until the packet fills the whole buffer.
  BuildPeerAutoReply(buf, std::string(10000, 'z'), 0x03E8, 1);
  ASSERT_EQ(buf.Cursor, PacketBufferSize);
  ASSERT_TRUE(DcDecrypt(buf.Data, buf.Cursor, 8));
  // The text's 16-bit length lies 2 bytes after the message header.
  buf.Cursor = PeerMessageHeaderSize + 2;
  const std::uint32_t length = BufGetLE(buf, 2);
  // The header, the 2 bytes before the length and the 2 length bytes take PeerMessageHeaderSize +
  // 4 bytes; the rest is letters plus the closing zero.
  EXPECT_EQ(length, PacketBufferSize - PeerMessageHeaderSize - 4);  // text + terminator
  EXPECT_EQ(buf.Data[PacketBufferSize - 1], 0x00);
  EXPECT_EQ(buf.Data[PacketBufferSize - 2], 'z');
}

}  // namespace
}  // namespace kestrava
