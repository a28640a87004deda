// Packet buffer: every writer and reader against golden bytes, the write
// limit (8192) and the read limit (8100) at their edges, and the FLAP frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "toolkit/PacketBuffer.h"
#include "toolkit/bytes_hex.h"

namespace kestrava {
namespace {

using testing::BufferOf;
using testing::Hex;
using testing::Written;

// Holds a label, a writer run on a fresh buffer, and the hex of every byte it must leave from
// position 0.
struct WriteCase {
  const char* name;
  std::function<void(TPacketBuffer&)> write;
  const char* bytes;
};

TEST(PacketBufferWriters, WriteGoldenBytes) {
  // BufPutBE keeps the low size bytes, most significant first, so 0x11223344 with size 1 gives 44.
  // BufPutTextLEZ writes a 16-bit little-endian length that counts the closing zero ("ab" gives 03
  // 00), and an empty text gives just 00 00. TLV writers put a 16-bit big-endian type and length
  // before the value.
  const WriteCase cases[] = {
      {"BE 1", [](auto& b) { BufPutBE(b, 0x11223344, 1); }, "44"},
      {"BE 2", [](auto& b) { BufPutBE(b, 0x11223344, 2); }, "33 44"},
      {"BE 4", [](auto& b) { BufPutBE(b, 0x11223344, 4); }, "11 22 33 44"},
      {"BE 0", [](auto& b) { BufPutBE(b, 0x11223344, 0); }, ""},
      {"LE 2", [](auto& b) { BufPutLE(b, 0x11223344, 2); }, "44 33"},
      {"LE 4", [](auto& b) { BufPutLE(b, 0x11223344, 4); }, "44 33 22 11"},
      {"bytes", [](auto& b) { BufPutBytes(b, "\x01\x00\xFF", 3); }, "01 00 FF"},
      {"bytes copied from an overlapping part of the same buffer",
       [](auto& b) {
         // Writes 01 02 03 04 and then moves back to position 2 to copy Data[1..3] onto
         // Data[2..4]. The expected 01 02 02 03 04 shows that the source is read as it was before
         // the copy began.
         BufPutBE(b, 0x01020304, 4);
         b.Cursor = 2;
         BufPutBytes(b, b.Data + 1, 3);
       },
       "01 02 02 03 04"},
      {"text", [](auto& b) { BufPutText(b, "ab"); }, "61 62"},
      {"text8", [](auto& b) { BufPutText8(b, "ab"); }, "02 61 62"},
      {"text8 empty", [](auto& b) { BufPutText8(b, ""); }, "00"},
      {"text16", [](auto& b) { BufPutText16(b, "ab"); }, "00 02 61 62"},
      {"text16 empty", [](auto& b) { BufPutText16(b, ""); }, "00 00"},
      {"number 0", [](auto& b) { BufPutNumberText8(b, 0); }, "01 30"},
      {"number max", [](auto& b) { BufPutNumberText8(b, 4294967295u); },
       "0A 34 32 39 34 39 36 37 32 39 35"},
      {"LEZ empty", [](auto& b) { BufPutTextLEZ(b, ""); }, "00 00"},
      {"LEZ ab", [](auto& b) { BufPutTextLEZ(b, "ab"); }, "03 00 61 62 00"},
      {"TLV int 2", [](auto& b) { BufPutTLVInt(b, 0x0016, 2, 0x010A); }, "00 16 00 02 01 0A"},
      {"TLV int 4", [](auto& b) { BufPutTLVInt(b, 0x0014, 4, 0x55); }, "00 14 00 04 00 00 00 55"},
      {"TLV int 0", [](auto& b) { BufPutTLVInt(b, 0x0006, 0, 0xFFFFFFFF); }, "00 06 00 00"},
      {"TLV text", [](auto& b) { BufPutTLVText(b, 0x000F, "en"); }, "00 0F 00 02 65 6E"},
      {"TLV bytes", [](auto& b) { BufPutTLVBytes(b, 0x0005, 2, "\xAA\xBB"); }, "00 05 00 02 AA BB"},
      {"TLV nested",
       [](auto& b) {
         TPacketBuffer inner;
         BufPutBE(inner, 0x0102, 2);
         // The value is whatever was written into inner, here two bytes, so the length field reads
         // 00 02.
         BufPutTLVBytes(b, 0x000C, inner);
       },
       "00 0C 00 02 01 02"},
      {"SNAC", [](auto& b) { BufPutSNAC(b, 0x0004, 0x0006, 0x8001, 0x00010002); },
       "00 04 00 06 80 01 00 01 00 02"},
  };
  for (const auto& c : cases) {
    // Each case gets its own default buffer, so no bytes carry over from the case before.
    TPacketBuffer buf;
    c.write(buf);
    EXPECT_EQ(Written(buf), Hex(c.bytes)) << c.name;
  }
}

// A one-byte length holds at most 255. From a 300-character text the writer stores 255 characters
// with 255 as their length, leaving the cursor at 1 + 255 = 256, and reading back yields the same
// 255 characters.
TEST(PacketBufferWriters, Text8OverLongTextKeepsItsLengthByteTrue) {
  TPacketBuffer buf;
  BufPutText8(buf, std::string(300, 'x'));
  ASSERT_EQ(buf.Cursor, 256);
  EXPECT_EQ(buf.Data[0], 255);
  buf.Cursor = 0;
  EXPECT_EQ(BufGetText8(buf), std::string(255, 'x'));
}

// Gives the cursor to start from, the writer, the bytes expected from start on, and the cursor
// expected afterwards.
struct LimitCase {
  const char* name;
  std::uint16_t start;
  std::function<void(TPacketBuffer&)> write;
  const char* stored;  // bytes from `start` on
  std::uint16_t cursor;
};

// Near the end a writer stores what fits, and a length-prefixed writer
// counts only the value bytes it stored.
TEST(PacketBufferWriters, CutAtTheWriteLimit) {
  // At 8190 only two bytes fit. BE keeps the low bytes 33 44, not the leading 11 22. "TLV int
  // value cut" starts at 8187 with five bytes of room, so it writes type and length and then one
  // value byte, 44, with the length field saying 1. "LEZ no room for a letter" has three bytes,
  // which cannot hold length, letter and zero, so it writes the empty form and stops at 8191.
  const LimitCase cases[] = {
      {"BE keeps low bytes", 8190, [](auto& b) { BufPutBE(b, 0x11223344, 4); }, "33 44", 8192},
      {"LE keeps low bytes", 8190, [](auto& b) { BufPutLE(b, 0x11223344, 4); }, "44 33", 8192},
      {"full: nothing", 8192, [](auto& b) { BufPutBE(b, 0x11223344, 4); }, "", 8192},
      {"bytes cut", 8191, [](auto& b) { BufPutBytes(b, "abc", 3); }, "61", 8192},
      {"text8 cut", 8189, [](auto& b) { BufPutText8(b, "abcd"); }, "02 61 62", 8192},
      {"text16 no room for text", 8190, [](auto& b) { BufPutText16(b, "abc"); }, "00 00", 8192},
      {"LEZ keeps terminator", 8187, [](auto& b) { BufPutTextLEZ(b, "abcd"); }, "03 00 61 62 00",
       8192},
      {"LEZ no room for a letter", 8189, [](auto& b) { BufPutTextLEZ(b, "abcd"); }, "00 00", 8191},
      {"TLV text cut", 8189, [](auto& b) { BufPutTLVText(b, 0x0101, "abc"); }, "01 01 00", 8192},
      {"TLV text value cut", 8186, [](auto& b) { BufPutTLVText(b, 0x0101, "abc"); },
       "01 01 00 02 61 62", 8192},
      {"TLV int value cut", 8187, [](auto& b) { BufPutTLVInt(b, 6, 4, 0x11223344); },
       "00 06 00 01 44", 8192},
      {"caller moved cursor past the end", 9000, [](auto& b) { BufPutText16(b, "abc"); }, "", 9000},
  };
  // A start of 9000 lies past the buffer, so the case checks that nothing is written and the
  // cursor stays put.
  for (const auto& c : cases) {
    TPacketBuffer buf;
    buf.Cursor = c.start;
    c.write(buf);
    EXPECT_EQ(buf.Cursor, c.cursor) << c.name;
    // Both ends are clamped to PacketBufferSize, so the 9000 case compares an empty range rather
    // than reading beyond Data.
    const std::size_t from = std::min<std::size_t>(c.start, PacketBufferSize);
    const std::size_t to = std::min<std::size_t>(buf.Cursor, PacketBufferSize);
    EXPECT_EQ(testing::HexOf(buf.Data + from, to - from), Hex(c.stored)) << c.name;
  }
}

// BufBeginFLAP starts the buffer again at position 0 and writes 2A, the channel, the sequence
// big-endian and a length to be filled in. BufEndFLAP stores the count of bytes after the 6-byte
// header. The sequence is taken by reference and advanced after use, so 65535 wraps to 0.
TEST(PacketBufferFrames, FlapHeaderSequenceAndLength) {
  TPacketBuffer buf;
  std::uint16_t sequence = 65535;
  BufBeginFLAP(buf, 5, sequence);
  BufEndFLAP(buf);
  EXPECT_EQ(Written(buf), Hex("2A 05 FF FF 00 00"));
  EXPECT_EQ(sequence, 0);

  BufBeginFLAP(buf, 2, sequence);
  BufPutSNAC(buf, 1, 0x17, 0, 0);
  BufPutText16(buf, "abc");
  BufEndFLAP(buf);
  // The length 0F is the 10-byte SNAC header plus 2 length bytes and 3 letters.
  EXPECT_EQ(Written(buf), Hex("2A 02 00 00 00 0F  00 01 00 17 00 00 00 00 00 00  00 03 61 62 63"));
  EXPECT_EQ(sequence, 1);
}

// A read case gives the bytes placed from position 0, the start cursor, a reader whose result is
// made into text, and the expected result and cursor.
struct ReadCase {
  const char* name;
  const char* data;  // from position 0
  std::uint16_t start;
  std::function<std::string(TPacketBuffer&)> read;  // result as text
  std::string expected;
  std::uint16_t cursor;
};

// Numbers are turned into decimal text so that numeric and text readers share one expected-string
// field.
std::string Num(std::uint32_t v) { return std::to_string(v); }

TEST(PacketBufferReaders, ReadGoldenBytes) {
  // A zero size or a negative count reads nothing and leaves the cursor alone. A 32-bit length of
  // 0x80000000 gives an empty text but still consumes its 4 length bytes. The LEZ length counts
  // the closing zero, so "03 00 61 62 00" yields "ab" with the cursor at 5 and leaves 7A unread.
  const ReadCase cases[] = {
      {"BE 2", "12 34 56 78", 0, [](auto& b) { return Num(BufGetBE(b, 2)); }, Num(0x1234), 2},
      {"BE 4", "12 34 56 78", 0, [](auto& b) { return Num(BufGetBE(b, 4)); }, Num(0x12345678), 4},
      {"LE 2", "12 34 56 78", 0, [](auto& b) { return Num(BufGetLE(b, 2)); }, Num(0x3412), 2},
      {"LE 4", "12 34 56 78", 0, [](auto& b) { return Num(BufGetLE(b, 4)); }, Num(0x78563412), 4},
      {"BE 0", "12", 0, [](auto& b) { return Num(BufGetBE(b, 0)); }, "0", 0},
      {"bytes", "61 62 63", 0, [](auto& b) { return BufGetBytes(b, 2); }, "ab", 2},
      {"bytes negative", "61 62 63", 0, [](auto& b) { return BufGetBytes(b, -1); }, "", 0},
      {"text8", "02 61 62 63", 0, [](auto& b) { return BufGetText8(b); }, "ab", 3},
      {"text16", "00 02 61 62", 0, [](auto& b) { return BufGetText16(b); }, "ab", 4},
      {"text32LE", "02 00 00 00 61 62", 0, [](auto& b) { return BufGetText32LE(b); }, "ab", 6},
      {"text32LE huge length", "00 00 00 80 61", 0, [](auto& b) { return BufGetText32LE(b); }, "",
       4},
      {"LEZ empty", "00 00 61", 0, [](auto& b) { return BufGetTextLEZ(b); }, "", 2},
      {"LEZ ab", "03 00 61 62 00 7A", 0, [](auto& b) { return BufGetTextLEZ(b); }, "ab", 5},
      {"TLV text", "00 0F 00 02 65 6E", 0,
       [](auto& b) {
         std::uint16_t type = 0;
         // The type comes back through the reference: 0x000F is 15.
         std::string text = BufGetTLVText(b, type);
         return Num(type) + ":" + text;
       },
       "15:en", 6},
      {"skip TLV of 300", "00 05 01 2C", 0,
       [](auto& b) {
         std::uint16_t type = 0;
         // 01 2C is a length of 300, so the cursor moves past the 4-byte header and the value to
         // 304.
         BufSkipTLV(b, type);
         return Num(type);
       },
       "5", 304},
      {"skip TLV cannot leave the buffer", "", 8000,
       [](auto& b) {
         // The TLV is placed by hand at 8000 because BufferOf is given no data. It claims 0xFFFF
         // value bytes, yet the skip stops the cursor at 8192 and still reports type 7.
         b.Data[8000] = 0x00;
         b.Data[8001] = 0x07;
         b.Data[8002] = 0xFF;
         b.Data[8003] = 0xFF;
         std::uint16_t type = 0;
         BufSkipTLV(b, type);
         return Num(type);
       },
       "7", 8192},
  };
  for (const auto& c : cases) {
    // BufferOf places the hex bytes from position 0 and sets the cursor to the given start.
    TPacketBuffer buf = BufferOf(c.data, c.start);
    EXPECT_EQ(c.read(buf), c.expected) << c.name;
    EXPECT_EQ(buf.Cursor, c.cursor) << c.name;
  }
}

TEST(PacketBufferReaders, StopAtTheReadLimit) {
  TPacketBuffer buf;
  // Every byte is 01, so any refused read shows up as 0 or an empty text. Readers leave Data
  // unchanged, so the cases can share one buffer with only the cursor reset.
  for (auto& byte : buf.Data) byte = 0x01;
  const std::string one(1, '\x01');
  // A read may begin at 8100 but not at 8101, where it gives 0 and does not move. From 8098, a
  // request for 50 bytes gets three (8098 to 8100). From 8150 it gets a single byte, and from 8192
  // or beyond it gets nothing. "LEZ cut at the limit" reads its length at 8099 and 8100, then
  // returns one byte and ends at 8103.
  const ReadCase cases[] = {
      {"int at 8100 reads", "", 8100, [](auto& b) { return Num(BufGetBE(b, 2)); }, Num(0x0101),
       8102},
      {"int at 8101 gives 0", "", 8101, [](auto& b) { return Num(BufGetBE(b, 2)); }, "0", 8101},
      {"LE at 8101 gives 0", "", 8101, [](auto& b) { return Num(BufGetLE(b, 4)); }, "0", 8101},
      {"bytes end after 8100", "", 8098, [](auto& b) { return BufGetBytes(b, 50); },
       one + one + one, 8101},
      {"bytes past 8100: one", "", 8150, [](auto& b) { return BufGetBytes(b, 50); }, one, 8151},
      {"bytes at the end: none", "", 8192, [](auto& b) { return BufGetBytes(b, 50); }, "", 8192},
      {"bytes far past the end", "", 60000, [](auto& b) { return BufGetBytes(b, 50); }, "", 60000},
      {"LEZ cut at the limit", "", 8099, [](auto& b) { return BufGetTextLEZ(b); }, one, 8103},
      {"snac past the limit", "", 8101, [](auto& b) { return Num(BufGetSNAC(b).Family); }, "0",
       8101},
  };
  for (const auto& c : cases) {
    buf.Cursor = c.start;
    EXPECT_EQ(c.read(buf), c.expected) << c.name;
    EXPECT_EQ(buf.Cursor, c.cursor) << c.name;
  }
}

TEST(PacketBufferReaders, SnacHeaderFields) {
  // The header is 10 bytes: family, subtype and flags as 16-bit values and the request id as 32
  // bits, all big-endian. The trailing FF is not consumed.
  TPacketBuffer buf = BufferOf("00 04 00 07 80 01 00 01 00 02 FF", 0);
  const TSnacHeaderRec header = BufGetSNAC(buf);
  EXPECT_EQ(header.Family, 0x0004);
  EXPECT_EQ(header.SubType, 0x0007);
  EXPECT_EQ(header.Flags, 0x8001);
  EXPECT_EQ(header.RequestId, 0x00010002u);
  EXPECT_EQ(buf.Cursor, 10);
}

}  // namespace
}  // namespace kestrava
