// The forms a message text takes on the wire, and how a contact says which
// it reads. The client and the plug-in keep texts as Windows-1251 bytes.
//
// - A channel-1 message carries its text with a character set: 0 (the bytes
//   as they are, which a client shows in its own code page) or 2 (UCS-2
//   big-endian, which every client that announces Unicode reads).
// - A plain message on channel 2 or over a direct connection carries, after
//   its text and two colours, an optional LE32-length text; the GUID text of
//   the Unicode capability there marks the message text as UTF-8.
// - A client that reads Unicode messages lists the capability
//   kCapUnicodeMessages among its capabilities (SNAC(02,04)), and servers
//   repeat the list in its presence reports and in the user-info block of
//   its messages.
//
// Thread: any; everything here is pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/PacketBuffer.h"

namespace kestrava {

inline constexpr std::uint16_t kCharsetAscii = 0x0000;
inline constexpr std::uint16_t kCharsetUcs2 = 0x0002;

// The Unicode-messages capability: 09 46 13 4E 4C 7F 11 D1 82 22 44 45 53 54 00 00.
extern const std::uint8_t kCapUnicodeMessages[16];
// The same capability as GUID text, the UTF-8 mark of plain messages.
inline constexpr std::string_view kUtf8TextMark = "{0946134E-4C7F-11D1-8222-444553540000}";

// Whether a list of 16-byte capability identifiers holds kCapUnicodeMessages.
bool HasUnicodeCapability(std::string_view capabilities);
// Whether the mark after a plain message's colours says UTF-8 (letters in
// either case).
bool IsUtf8TextMark(std::string_view mark);
// Reads, from the cursor, what follows a plain message's text: two 32-bit
// colours, then an LE32-length mark; true when the mark says UTF-8
// (IsUtf8TextMark). Stops at `end` (the end of the packet): a message
// without the mark gives false, and nothing at or past `end` is read.
bool ReadUtf8TextMark(TPacketBuffer& buf, std::size_t end);

// What a received message's text says of the client that sent it: a text in
// UCS-2 or marked UTF-8 says it reads Unicode; 8-bit bytes in a code page say
// it writes in one; plain ASCII says nothing, since Unicode clients send it
// as character set 0 too.
enum class TTextForm { Ascii, CodePage, Unicode };
// The form of a text as it arrived (`raw`: its bytes on the wire).
TTextForm TextFormOf(std::string_view raw, bool unicode);

// Windows-1251 text to UCS-2 big-endian: two bytes per character.
std::string AnsiToUcs2Be(std::string_view ansi);

// Cuts a Windows-1251 text into pieces of at most `maxChars` characters (at
// least 1), in order; joined they give the text again. A piece ends after the
// last run of line breaks (CR, LF) that leaves it at least half full, else at
// `maxChars` (never between a CR and its LF). A text that fits is one piece.
// One byte is one character, so a piece converted to UCS-2 never holds half
// a character.
std::vector<std::string_view> SplitMessageText(std::string_view text, std::size_t maxChars);

}  // namespace kestrava
