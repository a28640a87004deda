// The packet buffer in which every ICQ and peer packet is built and parsed,
// its bounded writers and readers (big- and little-endian integers, texts,
// TLVs, FLAP and SNAC headers), and the number/text conversions the packet
// code uses.
//
// A TPacketBuffer is a plain value (8192 data bytes and one 16-bit cursor),
// normally a local of the builder or parser that owns it; it is copied by
// value and needs no heap. `Cursor` is the only position: while writing it
// counts the bytes written (and is the packet length once the frame is
// finished), while reading it is the position of the next byte. Callers may
// move it directly (skip fields, save and restore it to patch a field); every
// routine here copes with any Cursor value and never touches a byte outside
// `Data`.
//
// Writers never fail: whatever does not fit below position 8192 is dropped.
// A length-prefixed writer (texts, TLVs) writes as its length the number of
// value bytes it actually stores, so a cut-off field never claims bytes that
// are not there. Readers never fail either: an integer read that would start
// above position 8100 yields 0 and does not move, and a text read stops once
// the cursor has passed 8100.
//
// OSCAR framing (FLAP, SNAC, TLV) is big-endian; the ICQ payloads inside it
// are little-endian. Texts are 8-bit byte strings; every length is a byte count.
//
// Thread: a buffer is used by one thread at a time; the routines keep no
// state of their own. The FLAP sequence counter belongs to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrava {

inline constexpr std::size_t PacketBufferSize = 8192;   // write limit: size of Data
inline constexpr std::uint16_t PacketReadLimit = 8100;  // integer reads start at or below it
inline constexpr std::uint16_t FlapHeaderSize = 6;
inline constexpr std::uint16_t SnacHeaderSize = 10;

struct TPacketBuffer {
  // Zero-filled on construction, so a parser reading past the received bytes
  // sees zeros.
  std::uint8_t Data[PacketBufferSize]{};
  std::uint16_t Cursor = 0;
};

// A received SNAC header, fields in host order.
struct TSnacHeaderRec {
  std::uint16_t Family = 0;
  std::uint16_t SubType = 0;
  std::uint16_t Flags = 0;
  std::uint32_t RequestId = 0;
};

// ---- Writers: append at Cursor, advance it by the bytes actually stored ----

// Cursor := 0; Data keeps its bytes.
void BufClear(TPacketBuffer& buf);
// The low `size` bytes of value, most significant first. When fewer bytes
// fit, the low-order ones are stored (11 22 33 44 with room for two leaves
// 33 44). Sizes above 4 are zero-extended; size 0 writes nothing.
void BufPutBE(TPacketBuffer& buf, std::uint32_t value, std::uint8_t size);
// The low `size` bytes of value, least significant first; cut at the limit.
void BufPutLE(TPacketBuffer& buf, std::uint32_t value, std::uint8_t size);
// `count` bytes copied as they are; cut at the limit.
void BufPutBytes(TPacketBuffer& buf, const void* source, std::size_t count);
// The text's bytes.
void BufPutText(TPacketBuffer& buf, std::string_view text);
// 1-byte length, then the bytes. A text over 255 bytes is cut to its first
// 255 bytes so the length byte is never wrong.
void BufPutText8(TPacketBuffer& buf, std::string_view text);
// Big-endian 16-bit length, then the bytes (an empty text gives 00 00).
void BufPutText16(TPacketBuffer& buf, std::string_view text);
// The decimal digits of number (no sign, no leading zeros) as Text8.
void BufPutNumberText8(TPacketBuffer& buf, std::uint32_t number);
// Non-empty: LE 16-bit (length + 1), the bytes, one 0x00. Empty: 00 00.
void BufPutTextLEZ(TPacketBuffer& buf, std::string_view text);
// TLV whose value is `value` big-endian in exactly `size` bytes.
void BufPutTLVInt(TPacketBuffer& buf, std::uint16_t type, std::uint8_t size, std::uint32_t value);
// TLV whose value is the text's bytes.
void BufPutTLVText(TPacketBuffer& buf, std::uint16_t type, std::string_view text);
// TLV whose value is `count` bytes from `source`.
void BufPutTLVBytes(TPacketBuffer& buf, std::uint16_t type, std::uint16_t count,
                    const void* source);
// Nests `inner` (its Data[0 .. Cursor-1]) as a TLV of `type`.
void BufPutTLVBytes(TPacketBuffer& buf, std::uint16_t type, const TPacketBuffer& inner);
// Cursor := 0; writes 2A, channel, the counter (BE 16) and a zero length
// placeholder; increments the counter (65535 wraps to 0). Cursor ends at 6.
void BufBeginFLAP(TPacketBuffer& buf, std::uint8_t channel, std::uint16_t& sequence);
// Stores Cursor - 6 (16-bit) big-endian into Data[4..5]; Cursor unchanged.
void BufEndFLAP(TPacketBuffer& buf);
// The 10-byte SNAC header.
void BufPutSNAC(TPacketBuffer& buf, std::uint16_t family, std::uint16_t subType,
                std::uint16_t flags, std::uint32_t requestId);

// ---- Readers: read at Cursor, advance it by the bytes consumed ----

// `size` bytes, first most significant (sizes 1, 2, 4; bytes beyond the
// fourth shift the first ones out). 0 without moving when size is 0 or
// Cursor is above 8100.
std::uint32_t BufGetBE(TPacketBuffer& buf, std::uint8_t size);
// `size` bytes, first least significant; same limits as BufGetBE.
std::uint32_t BufGetLE(TPacketBuffer& buf, std::uint8_t size);
// Up to `count` bytes; zero or negative reads nothing. Stops at the end of
// Data and right after a byte that left Cursor above 8100.
std::string BufGetBytes(TPacketBuffer& buf, std::int32_t count);
// type := BE16, n := BE16, result := n bytes.
std::string BufGetTLVText(TPacketBuffer& buf, std::uint16_t& type);
// type := BE16, n := BE16, then passes over n bytes (only while Cursor is at
// or below 8100; the cursor never goes past the end of Data).
void BufSkipTLV(TPacketBuffer& buf, std::uint16_t& type);
// The 10 header bytes at Cursor; zeros without moving when Cursor is above 8100.
TSnacHeaderRec BufGetSNAC(TPacketBuffer& buf);
std::string BufGetText8(TPacketBuffer& buf);     // 1-byte length, bytes
std::string BufGetText16(TPacketBuffer& buf);    // BE 16-bit length, bytes
std::string BufGetText32LE(TPacketBuffer& buf);  // LE 32-bit length, bytes
// LE 16-bit n; when n > 0, n - 1 text bytes and the terminator passed over.
std::string BufGetTextLEZ(TPacketBuffer& buf);

// ---- Conversions ----

std::uint16_t SwapWord(std::uint16_t value);   // exchanges the two bytes
std::uint32_t SwapDWord(std::uint32_t value);  // reverses the four bytes
// Lower-case hex digits; any other character counts as digit -1. Each digit
// at 1-based position i of a text of length L adds d << (4 * (L - i) mod 32)
// in 32-bit arithmetic. "e0" -> 224, "" -> 0, "E0" -> -16.
std::int32_t HexTextToInt(std::string_view text);
// Decimal digits with a leading "-" for negative values.
std::string Int64ToText(std::int64_t value);
// Lenient number reading: leading blanks, an optional sign, "$" or "0x"/"0X"
// for hexadecimal, digits up to the first other character (or until the
// value would leave the signed 64-bit range). Never fails: no digits give 0.
std::int64_t TextToNumber64(std::string_view text);
// The low 32 bits of TextToNumber64; read it as unsigned (UINs) or signed
// (counts).
std::uint32_t TextToNumber(std::string_view text);

}  // namespace kestrava
