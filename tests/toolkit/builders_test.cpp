// Client packet builders: whole frames against golden bytes, read back with
// the packet readers where a server would parse them, and user data that
// does not fit into one buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/Builders.h"
#include "toolkit/bytes_hex.h"

namespace kestrava {
namespace {

using testing::Hex;
using testing::Ip;
using testing::Written;

// FLAP header for `payload` on `channel`, then the payload.
std::string Frame(std::uint8_t channel, std::uint16_t sequence, std::string_view payloadHex) {
  // Parsed from spaced hex, so the length field below counts real bytes, not characters of the hex
  // text.
  const auto payload = testing::Bytes(payloadHex);
  // Six-byte header: the 0x2A marker, the channel, then the sequence and the payload length, each
  // high byte first; Frame(2, 0xFFFF, a ten-byte payload) starts "2A 02 FF FF 00 0A".
  std::vector<std::uint8_t> frame = {0x2A,
                                     channel,
                                     static_cast<std::uint8_t>(sequence >> 8),
                                     static_cast<std::uint8_t>(sequence),
                                     static_cast<std::uint8_t>(payload.size() >> 8),
                                     static_cast<std::uint8_t>(payload.size())};
  frame.insert(frame.end(), payload.begin(), payload.end());
  // Canonical hex, so the result compares directly with Written() of a built buffer.
  return testing::HexOf(frame);
}

// Roasting keeps the length: one output byte per input byte, embedded zero bytes included, and an
// empty password gives an empty result.
TEST(RoastPassword, XorWithTheTable) {
  struct Case {
    std::string plain;
    const char* roasted;
  } const cases[] = {
      {std::string("\x10\x30\x10\x10", 4), "E3 16 91 D4"},
      {std::string(1, '\0'), "F3"},
      {"password", "83 47 F2 B7 4E E9 A9 F6"},
      {"", ""},
      // Past 16 characters the table starts again from its first byte.
      {std::string(18, '\0'), "F3 26 81 C4 39 86 DB 92 71 A3 B9 E6 53 7A 95 7C F3 26"},
  };
  // The roasted result is a string of raw bytes, so it is turned into the same spaced hex as the
  // expected text before comparing.
  for (const auto& c : cases) EXPECT_EQ(testing::HexOf(RoastPassword(c.plain)), Hex(c.roasted));
}

// The payload is the word 00 00 00 01, TLV 1 with the number as decimal text, TLV 2 with the
// roasted password (the same eight bytes as in the roast test), TLV 3 with the 51-byte client text
// and eight small fixed TLVs; 4 + 10 + 12 + 55 + 50 = 131 = 0x83, the length in the header.
TEST(SignOnBuilders, LoginPacketWholeFrame) {
  TPacketBuffer buf;
  std::uint16_t sequence = 0x1234;
  const std::string password = "password";
  // The header carries the sequence before it is advanced; the counter is then 0x1235.
  BuildLoginPacket(buf, 123456, password, sequence);
  EXPECT_EQ(
      Written(buf),
      Hex("2A 01 12 34 00 83  00 00 00 01"
          "00 01 00 06 31 32 33 34 35 36"
          "00 02 00 08 83 47 F2 B7 4E E9 A9 F6"
          "00 03 00 33") +
          " " + testing::TextHex("ICQ Inc. - Product of ICQ (TM).2003b.5.56.1.3916.85") + " " +
          Hex("00 16 00 02 01 0A  00 17 00 02 00 05  00 18 00 02 00 25  00 19 00 02 00 01"
              "00 1A 00 02 0E 90  00 14 00 04 00 00 00 55  00 0F 00 02 65 6E  00 0E 00 02 75 73"));
  EXPECT_EQ(sequence, 0x1235);
  EXPECT_EQ(password, "password");  // roasted on a copy
}

// Every case starts from sequence 7, so each header holds 00 07 and the counter ends at 8; the
// keep-alive goes on channel 5, the others on channel 1. The cookie keeps its embedded zero byte:
// 4 + 4 + 3 = 11 = 0x0B.
TEST(SignOnBuilders, SmallFrames) {
  struct Case {
    const char* name;
    // Takes the buffer and the sequence counter by reference, so each lambda only forwards both to
    // its builder.
    std::function<void(TPacketBuffer&, std::uint16_t&)> build;
    std::string frame;
  } const cases[] = {
      {"keep-alive", [](auto& b, auto& s) { BuildKeepAlive(b, s); }, "2A 05 00 07 00 00"},
      {"empty sign-on", [](auto& b, auto& s) { BuildEmptySignOn(b, s); }, "2A 01 00 07 00 00"},
      {"hello", [](auto& b, auto& s) { BuildHello(b, s); }, "2A 01 00 07 00 04 00 00 00 01"},
      {"cookie", [](auto& b, auto& s) { BuildCookiePacket(b, std::string("\x01\x00\xFF", 3), s); },
       "2A 01 00 07 00 0B 00 00 00 01 00 06 00 03 01 00 FF"},
  };
  for (const auto& c : cases) {
    // A fresh buffer per case, so no bytes of an earlier frame can leak into the comparison.
    TPacketBuffer buf;
    std::uint16_t sequence = 7;
    c.build(buf, sequence);
    EXPECT_EQ(Written(buf), Hex(c.frame)) << c.name;
    // Each builder advances the counter by exactly one.
    EXPECT_EQ(sequence, 8) << c.name;
  }
}

// All these frames go on channel 2; each payload starts with a ten-byte SNAC header of family,
// subtype and six zero bytes, and list entries are written as a length byte then the text, e.g. 42
// becomes 02 34 32. An empty list leaves only the header.
TEST(SessionBuilders, SnacFrames) {
  // Numbers, written as decimal text in the frame.
  const std::vector<std::uint32_t> buddies = {1234567, 42};
  // Names, written with one length byte each.
  const std::vector<std::string> names = {"12", "345"};
  struct Case {
    const char* name;
    std::function<void(TPacketBuffer&, std::uint16_t&)> build;
    const char* payload;  // SNAC header and body
  } const cases[] = {
      {"family versions", [](auto& b, auto& s) { BuildFamilyVersions(b, s); },
       "00 01 00 17 00 00 00 00 00 00  00 01 00 03 00 13 00 02 00 02 00 01 00 03 00 01"
       "00 15 00 01 00 04 00 01 00 06 00 01 00 09 00 01 00 0A 00 01 00 0B 00 01"},
      {"rate request", [](auto& b, auto& s) { BuildRateRequest(b, s); },
       "00 01 00 06 00 00 00 00 00 00"},
      {"rate ack", [](auto& b, auto& s) { BuildRateAck(b, s); },
       "00 01 00 08 00 00 00 00 00 00  00 01 00 02 00 03 00 04 00 05"},
      {"own info", [](auto& b, auto& s) { BuildOwnInfoRequest(b, s); },
       "00 01 00 0E 00 00 00 00 00 00"},
      {"location rights", [](auto& b, auto& s) { BuildLocationRightsRequest(b, s); },
       "00 02 00 02 00 00 00 00 00 00"},
      {"buddy rights", [](auto& b, auto& s) { BuildBuddyRightsRequest(b, s); },
       "00 03 00 02 00 00 00 00 00 00"},
      {"icbm params request", [](auto& b, auto& s) { BuildIcbmParamsRequest(b, s); },
       "00 04 00 04 00 00 00 00 00 00"},
      {"privacy rights", [](auto& b, auto& s) { BuildPrivacyRightsRequest(b, s); },
       "00 09 00 02 00 00 00 00 00 00"},
      {"set icbm params", [](auto& b, auto& s) { BuildSetIcbmParams(b, s); },
       "00 04 00 02 00 00 00 00 00 00  00 00 00 00 00 03 1F 40 03 E7 03 E7 00 00 00 00"},
      {"capabilities", [](auto& b, auto& s) { BuildSetCapabilities(b, s); },
       "00 02 00 04 00 00 00 00 00 00  00 05 00 50"
       "09 46 13 49 4C 7F 11 D1 82 22 44 45 53 54 00 00  97 B1 27 51 24 3C 43 34 AD 22 D6 AB F7 3F 14 92"
       "2E 7A 64 75 FA DF 4D C8 88 6F EA 35 95 FD B6 DF  09 46 13 44 4C 7F 11 D1 82 22 44 45 53 54 00 00"
       "09 46 13 4E 4C 7F 11 D1 82 22 44 45 53 54 00 00"},
      {"status", [](auto& b, auto& s) { BuildSetStatus(b, 0x00020011, s); },
       "00 01 00 1E 00 00 00 00 00 00  00 06 00 04 00 02 00 11"},
      {"idle", [](auto& b, auto& s) { BuildSetIdle(b, true, s); },
       "00 01 00 11 00 00 00 00 00 00  00 00 00 3C"},
      {"not idle", [](auto& b, auto& s) { BuildSetIdle(b, false, s); },
       "00 01 00 11 00 00 00 00 00 00  00 00 00 00"},
      {"client ready", [](auto& b, auto& s) { BuildClientReady(b, s); },
       "00 01 00 02 00 00 00 00 00 00"
       "00 01 00 03 01 10 04 7B  00 13 00 02 01 10 04 7B  00 02 00 01 01 01 04 7B  00 03 00 01 01 10 04 7B"
       "00 15 00 01 01 10 04 7B  00 04 00 01 01 10 04 7B  00 06 00 01 01 10 04 7B  00 09 00 01 01 10 04 7B"
       "00 0A 00 01 01 10 04 7B  00 0B 00 01 01 10 04 7B"},
      {"buddies", [&](auto& b, auto& s) { BuildAddBuddies(b, buddies, s); },
       "00 03 00 04 00 00 00 00 00 00  07 31 32 33 34 35 36 37 02 34 32"},
      {"no buddies", [](auto& b, auto& s) { BuildAddBuddies(b, {}, s); },
       "00 03 00 04 00 00 00 00 00 00"},
      {"buddies off the list", [&](auto& b, auto& s) { BuildRemoveBuddies(b, buddies, s); },
       "00 03 00 05 00 00 00 00 00 00  07 31 32 33 34 35 36 37 02 34 32"},
      {"visible", [&](auto& b, auto& s) { BuildAddVisible(b, names, s); },
       "00 09 00 05 00 00 00 00 00 00  02 31 32 03 33 34 35"},
      {"visible empty", [](auto& b, auto& s) { BuildAddVisible(b, {}, s); },
       "00 09 00 05 00 00 00 00 00 00"},
      {"invisible", [&](auto& b, auto& s) { BuildAddInvisible(b, names, s); },
       "00 09 00 07 00 00 00 00 00 00  02 31 32 03 33 34 35"},
  };
  for (const auto& c : cases) {
    TPacketBuffer buf;
    // Starting at the largest 16-bit value checks that the counter wraps to 0.
    std::uint16_t sequence = 0xFFFF;
    c.build(buf, sequence);
    // The header still shows FF FF, the value before the wrap.
    EXPECT_EQ(Written(buf), Frame(2, 0xFFFF, c.payload)) << c.name;
    EXPECT_EQ(sequence, 0) << c.name;
  }
}

// Payload: SNAC header, TLV 6 with the status, TLV 8, then TLV 0x0C of 0x25 bytes; 10 + 8 + 6 + 4
// + 37 = 65 = 0x41. Only the one connection-type byte after the address and port changes with the
// proxy type, so the length never changes.
TEST(SessionBuilders, FullStatusConnectionTypeByProxy) {
  // Inside TLV 0x0C: the address C0 A8 01 02, then the port 5000 as the four bytes 00 00 13 88.
  const std::string head =
      "2A 02 00 07 00 41  00 01 00 1E 00 00 00 00 00 00  00 06 00 04 00 02 00 11"
      "00 08 00 02 00 00  00 0C 00 25  C0 A8 01 02  00 00 13 88";
  // The 0x12345678 argument appears here unchanged, high byte first; 4 + 4 + 1 + 28 bytes make the
  // 37.
  const std::string tail =
      "00 08  12 34 56 78  00 00 00 50  00 00 00 03  00 00 00 00 00 00 00 00 00 00 00 00  00 00";
  struct Case {
    TProxyType proxy;
    std::string frame;
  } const cases[] = {
      {P_NONE, head + " 04 " + tail},
      {P_SOCKS4, head + " 02 " + tail},
      {P_SOCKS5, head + " 02 " + tail},
      // Behind a web proxy or the gateway: firewalled, and still 37 bytes.
      {P_HTTPS, head + " 01 " + tail},
      {P_HTTP, head + " 01 " + tail},
  };
  for (const auto& c : cases) {
    TPacketBuffer buf;
    std::uint16_t sequence = 7;
    // Ip() stores the bytes in the order given, so they appear in the frame in that order.
    BuildSetStatusFull(buf, 0x00020011, Ip(192, 168, 1, 2), sequence, c.proxy, 0x12345678, 5000);
    // The proxy type is printed as a number when a case fails.
    EXPECT_EQ(Written(buf), Hex(c.frame)) << int{c.proxy};
  }
}

// Layout: SNAC 4/6, an eight-byte cookie from the two leading arguments, channel 00 01, the
// recipient as length byte plus digits, TLV 2 holding TLV 0x0501 (one byte 01) and TLV 0x0101
// (four zero charset bytes, then the text), and an empty TLV 6; 10 + 8 + 2 + 8 + 19 + 4 = 51 =
// 0x33.
TEST(MessageBuilders, MessageWholeFrameAndReadBack) {
  TPacketBuffer buf;
  std::uint16_t sequence = 1;
  BuildMessage(buf, 0, 0x00ABCDEF, sequence, "hi", 1234567);
  EXPECT_EQ(Written(buf), Hex("2A 02 00 01 00 33  00 04 00 06 00 00 00 00 00 00"
                              "00 00 00 00 00 AB CD EF  00 01  07 31 32 33 34 35 36 37"
                              "00 02 00 0F  05 01 00 01 01  01 01 00 06 00 00 00 00 68 69"
                              "00 06 00 00"));

  // Read back as the server does.
  buf.Cursor = FlapHeaderSize;
  // Reading the SNAC header moves the cursor on to the cookie.
  const TSnacHeaderRec snac = BufGetSNAC(buf);
  EXPECT_EQ(snac.Family, 4);
  EXPECT_EQ(snac.SubType, 6);
  // The cookie reads back as two 4-byte big-endian words: first the 0 argument, then 0x00ABCDEF.
  EXPECT_EQ(BufGetBE(buf, 4), 0u);
  EXPECT_EQ(BufGetBE(buf, 4), 0x00ABCDEFu);
  EXPECT_EQ(BufGetBE(buf, 2), 1u);
  EXPECT_EQ(BufGetText8(buf), "1234567");
  std::uint16_t type = 0;
  TPacketBuffer block;
  // Returns TLV 2's value and stores its type; the cursor moves past it to TLV 6.
  const std::string value = BufGetTLVText(buf, type);
  EXPECT_EQ(type, 0x0002);
  // The inner TLVs are parsed from a separate buffer holding only TLV 2's value.
  std::memcpy(block.Data, value.data(), value.size());
  // Skips TLV 0x0501 but still reports its type.
  BufSkipTLV(block, type);
  EXPECT_EQ(type, 0x0501);
  // The length-6 string is needed because the four charset bytes are zeros.
  EXPECT_EQ(BufGetTLVText(block, type), std::string("\0\0\0\0hi", 6));
  EXPECT_EQ(type, 0x0101);
  // The outer buffer resumes after TLV 2 at the empty TLV 6.
  EXPECT_EQ(BufGetTLVText(buf, type), "");
  EXPECT_EQ(type, 0x0006);
}

// With no text, TLV 0x0101 still has length 4 for the charset bytes; against the frame above, two
// bytes less text and a recipient five bytes shorter give 51 - 7 = 44 = 0x2C.
TEST(MessageBuilders, EmptyTextStillCarriesTheCharsetWords) {
  TPacketBuffer buf;
  std::uint16_t sequence = 1;
  BuildMessage(buf, 0, 1, sequence, "", 42);
  EXPECT_EQ(Written(buf), Hex("2A 02 00 01 00 2C  00 04 00 06 00 00 00 00 00 00"
                              "00 00 00 00 00 00 00 01  00 01  02 34 32"
                              "00 02 00 0D  05 01 00 01 01  01 01 00 04 00 00 00 00  00 06 00 00"));
}

// Big-endian 16-bit value at a position of the frame.
std::uint16_t At16(const TPacketBuffer& buf, std::size_t pos) {
  // Reads Data directly, not through the cursor, so a frame can be checked at any position.
  return static_cast<std::uint16_t>(buf.Data[pos] << 8 | buf.Data[pos + 1]);
}

// 9000 bytes cannot fit, so the text is cut: the frame fills the buffer exactly and each length
// field still matches what was written.
TEST(MessageBuilders, TextTooLongForTheBufferLeavesAWholeFrame) {
  TPacketBuffer buf;
  std::uint16_t sequence = 1;
  const std::string text(9000, 'x');
  BuildMessage(buf, 0, 1, sequence, text, 1234567);
  ASSERT_EQ(buf.Cursor, PacketBufferSize);
  // 6 header + 10 SNAC + 8 cookie + 2 channel + 8 for "1234567" with its length byte = 34.
  const std::size_t tlv2 = 6 + 10 + 8 + 2 + 8;  // after the recipient
  // The frame length counts everything after the six-byte header.
  EXPECT_EQ(At16(buf, 4), PacketBufferSize - 6);
  EXPECT_EQ(At16(buf, tlv2), 0x0002);
  // TLV 2 covers the rest of the buffer after its own four-byte header, except the four bytes of
  // the empty TLV 6.
  EXPECT_EQ(At16(buf, tlv2 + 2), PacketBufferSize - tlv2 - 4 - 4);  // up to the TLV 6
  // Past TLV 2's header (4) and the five-byte TLV 0x0501 comes the type of TLV 0x0101.
  EXPECT_EQ(At16(buf, tlv2 + 9), 0x0101);
  // TLV 0x0101's length includes the four charset bytes.
  const std::size_t textLength = At16(buf, tlv2 + 11) - 4u;
  // The text runs from after the charset bytes up to the closing TLV 6.
  EXPECT_EQ(tlv2 + 13 + 4 + textLength, PacketBufferSize - 4);
  // The last text byte (78, an x) is directly followed by the empty TLV 6.
  EXPECT_EQ(testing::HexOf(buf.Data + PacketBufferSize - 5, 5), Hex("78 00 06 00 00"));
}

TEST(MessageBuilders, UcsTwoTextTooLongForTheBufferIsCutAtAWholeCharacter) {
  // The same frame as above leaves an odd number of bytes for the text.
  const std::size_t textAt = 6 + 10 + 8 + 2 + 8 + 13 + 4;
  for (const std::uint16_t charset : {0x0000, 0x0002}) {
    // Tags each failure with the charset being run.
    SCOPED_TRACE(charset);
    TPacketBuffer buf;
    std::uint16_t sequence = 1;
    BuildMessage(buf, 0, 1, sequence, std::string(9000, '\x04'), 1234567, charset);
    // Length of TLV 0x0101, found six bytes before the text, minus its four charset bytes.
    const std::size_t textLength = At16(buf, textAt - 6) - 4u;
    // The first charset word holds the requested charset.
    EXPECT_EQ(At16(buf, textAt - 4), charset);
    // 51 + 8137 + 4 = 8192, the full buffer as in the test above; 8137 is odd, so with charset 2
    // one more byte is cut to keep whole two-byte characters and the frame ends at 8191.
    EXPECT_EQ(textLength, charset == 2 ? 8136u : 8137u);
    EXPECT_EQ(textAt + textLength + 4, buf.Cursor);
    // Wherever the cut falls, the frame still closes with the empty TLV 6.
    EXPECT_EQ(testing::HexOf(buf.Data + buf.Cursor - 4, 4), Hex("00 06 00 00"));
  }
}

// SNAC 0x17/4 with one TLV 1 of 0x35 = 53 bytes; the password "ab" sits inside as the
// little-endian length 03 00, its two bytes and a terminating zero, then a fixed tail; 10 + 4 + 53
// = 67 = 0x43.
TEST(MessageBuilders, RegistrationRequest) {
  TPacketBuffer buf;
  std::uint16_t sequence = 3;
  BuildRegistrationRequest(buf, "ab", sequence);
  EXPECT_EQ(Written(buf),
            Hex("2A 02 00 03 00 43  00 17 00 04 00 00 00 00 00 00  00 01 00 35"
                "00 00 00 00 28 00 03 00 00 00 00 00 00 00 00 00 9E 27 00 00 9E 27 00 00"
                "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                "03 00 61 62 00  9E 27 00 00 00 00 03 02"));
}

// The delete request puts the counter value 2 in the SNAC request id (00 01 00 02) and again,
// little-endian, at the end of TLV 1, after the little-endian block length 8 and the number 123456
// as 40 E2 01 00.
TEST(MessageBuilders, MetaRequestIdFollowsTheCounter) {
  TPacketBuffer buf;
  std::uint16_t sequence = 9;
  std::uint16_t meta = 2;
  BuildDeleteOfflineMessages(buf, 123456, sequence, meta);
  EXPECT_EQ(Written(buf), Hex("2A 02 00 09 00 18  00 15 00 02 00 00 00 01 00 02"
                              "00 01 00 0A  08 00 40 E2 01 00 3E 00 02 00"));
  EXPECT_EQ(meta, 3);
  EXPECT_EQ(sequence, 10);

  // Reuses the buffer: the builder writes from the start, so Written() shows only the new frame.
  // Counter 3 appears as 03 00 and type 0x07D0 as D0 07, then the three data bytes; this request's
  // SNAC request id stays zero.
  BuildMetaRequest(buf, 123456, 0x07D0, meta, sequence, 3, "\x01\x02\x03");
  EXPECT_EQ(Written(buf), Hex("2A 02 00 0A 00 1B  00 15 00 02 00 00 00 00 00 00"
                              "00 01 00 0D  0B 00 40 E2 01 00 D0 07 03 00 01 02 03"));
  EXPECT_EQ(meta, 4);
}

// Lengths on three levels must count the data actually written, not the 9000 bytes passed in.
TEST(MessageBuilders, MetaDataTooLongIsCountedAsWritten) {
  TPacketBuffer buf;
  std::uint16_t sequence = 0;
  std::uint16_t meta = 0;
  const std::vector<std::uint8_t> data(9000, 0xAB);
  BuildMetaRequest(buf, 1, 2, meta, sequence, static_cast<std::uint16_t>(data.size()), data.data());
  ASSERT_EQ(buf.Cursor, PacketBufferSize);
  EXPECT_EQ(At16(buf, 4), PacketBufferSize - 6);
  // TLV 1 starts after 6 + 10 bytes; its length counts all that follows its own header.
  EXPECT_EQ(At16(buf, 18), PacketBufferSize - 20);                          // TLV 1 length
  // The inner block length is little-endian and excludes its own two bytes.
  EXPECT_EQ(buf.Data[20] | buf.Data[21] << 8, int{PacketBufferSize - 22});  // block length, LE
}

// Types of the TLVs from `from` to the end of the frame; empty when a TLV's
// length runs past the end or the last one does not end exactly there.
std::vector<std::uint16_t> TlvTypes(const TPacketBuffer& buf, std::size_t from) {
  std::vector<std::uint16_t> types;
  std::size_t pos = from;
  // Stops once fewer than four bytes remain for a TLV header.
  while (pos + 4 <= buf.Cursor) {
    types.push_back(At16(buf, pos));
    // Steps over the header and the declared value length.
    pos += 4 + At16(buf, pos + 2);
  }
  // A position past Cursor means a length overran the frame; one short of it means trailing bytes
  // that are no whole TLV.
  if (pos != buf.Cursor) types.clear();
  return types;
}

// An oversized password, cookie or registration password must be shortened inside its own TLV:
// every TLV is still there and the last ends exactly at Cursor. Login TLVs start after the header
// and the four-byte word, registration ones after the ten-byte SNAC header.
TEST(SignOnBuilders, OversizedUserDataLeavesAWholeFrame) {
  const std::string huge(9000, 'p');
  struct Case {
    const char* name;
    std::function<void(TPacketBuffer&, std::uint16_t&)> build;
    std::size_t tlvsFrom;
    std::vector<std::uint16_t> types;
  } const cases[] = {
      {"login",
       [&](auto& b, auto& s) { BuildLoginPacket(b, 123456, huge, s); },
       10,
       {0x01, 0x02, 0x03, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x14, 0x0F, 0x0E}},
      {"cookie", [&](auto& b, auto& s) { BuildCookiePacket(b, huge, s); }, 10, {0x06}},
      {"registration", [&](auto& b, auto& s) { BuildRegistrationRequest(b, huge, s); }, 16, {0x01}},
  };
  for (const auto& c : cases) {
    TPacketBuffer buf;
    std::uint16_t sequence = 0;
    c.build(buf, sequence);
    // A builder may stop short of the buffer end, so only the upper bound is checked.
    EXPECT_LE(buf.Cursor, PacketBufferSize) << c.name;
    EXPECT_EQ(At16(buf, 4), buf.Cursor - 6u) << c.name;
    EXPECT_EQ(TlvTypes(buf, c.tlvsFrom), c.types) << c.name;
  }
  // The registration block still ends in its fixed tail after the cut password.
  TPacketBuffer buf;
  std::uint16_t sequence = 0;
  BuildRegistrationRequest(buf, huge, sequence);
  // The zero after the cut password, then the eight-byte fixed tail, the same bytes that end the
  // frame in the registration test above.
  EXPECT_EQ(testing::HexOf(buf.Data + buf.Cursor - 9, 9), Hex("00 9E 27 00 00 00 00 03 02"));
}

// Each number 4000000000 takes the length byte 0A plus ten digits; after 16 header bytes, (8192 -
// 16) / 11 = 743 entries fit, using 8173 bytes and leaving 3 unused instead of a partial entry.
TEST(SessionBuilders, LongListsKeepWholeEntries) {
  TPacketBuffer buf;
  std::uint16_t sequence = 0;
  const std::vector<std::uint32_t> uins(1000, 4000000000u);  // ten digits: 11 bytes each
  BuildAddBuddies(buf, uins, sequence);
  const std::size_t entries = (PacketBufferSize - 16) / 11;
  ASSERT_EQ(buf.Cursor, 16 + entries * 11);
  for (std::size_t i = 0; i < entries; ++i) {
    // Every entry is whole; none is cut in the middle of a number.
    ASSERT_EQ(testing::HexOf(buf.Data + 16 + i * 11, 11), Hex("0A 34 30 30 30 30 30 30 30 30 30"))
        << i;
  }
}

}  // namespace
}  // namespace kestrava
