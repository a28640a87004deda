// Free-standing conversions the ICQ session applies to received data and to
// values it sends: rich text (RTF) to plain text, UTF-8 to the plug-in's
// 8-bit code page (Windows-1251), status values to their class, ICQ time
// stamps to date-times, base64, two small text extractors and a file test.
//
// Texts are 8-bit byte strings (std::string). None of the functions keeps
// state; none fails: malformed input gives a defined result.
//
// Thread: any; all functions are pure (FileExistsNotDir asks the file system).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// FileExistsNotDir(path): true when `path` names an existing object that is
// not a directory. The platform supplies it; it is part of this family.
#include "platform/Files.h"

namespace kestrava {

// ---- Rich text -------------------------------------------------------------

// A text that starts with "{\rtf" and has balanced braces is read as rich
// text: groups are flattened, control words dropped except \par and \line
// (CR LF), \tab (TAB) and \uN (Cyrillic letters to Windows-1251, others "?"),
// \'hh gives the byte hh, \~ a blank, destination groups ({\* ...}) and the
// entries of font, colour and style tables vanish, and CR and LF of the
// source are ignored. Any other text is returned unchanged. Nesting depth is
// not limited by the call stack.
std::string RtfToPlainText(std::string_view text);

// The rich-text test: true when `text` starts with "{\rtf" and its braces
// (escaped ones not counted) balance; `working` then holds the text without
// its CR and LF bytes. On false `working` is unspecified.
bool RtfCheck(std::string_view text, std::string& working);

// The Windows-1251 byte of a Cyrillic letter U+0410..U+044F (1040..1103);
// every other code point, negative ones included, gives '?'.
char UnicodeToCp1251(std::int32_t codePoint);

// ---- UTF-8 -----------------------------------------------------------------

// UTF-8 bytes to Windows-1251. ASCII bytes and stray continuation bytes
// (0x80..0xBF outside a sequence) pass through unchanged; a lead byte opens a
// sequence of 2..6 bytes whose following bytes are taken whatever their value
// and which is converted as a whole by Utf8SequenceToAnsi; a sequence cut off
// by the end of the input is dropped. Packet texts are at most 65535 bytes;
// longer input is converted the same way, whole.
std::string Utf8ToAnsi(std::string_view utf8);

// One UTF-8 sequence to Windows-1251: decoded to UTF-16 (malformed bytes give
// U+FFFD each) and encoded with '?' for characters the code page lacks.
// Normally one byte; a malformed sequence may give several '?'.
std::string Utf8SequenceToAnsi(std::string_view sequence);

// ---- Status ----------------------------------------------------------------

// Status value: 0xFFFFFFFF offline; low 16 bits status bits, high 16 bits
// flags (ignored here). Classes returned: 0xFFFFFFFF offline, 0x0000 online,
// 0x0001 away, 0x0005 not available, 0x0011 occupied, 0x0013 do not disturb,
// 0x0020 free for chat, 0x0100 invisible.
constexpr std::uint32_t kStatusOffline = 0xFFFFFFFFu;
constexpr std::uint32_t kStatusOnline = 0x0000;
constexpr std::uint32_t kStatusOccupied = 0x0011;
std::uint32_t CanonicalStatus(std::uint32_t status);

// ---- Time ------------------------------------------------------------------

// Date-time as the OLE Automation date (days since 1899-12-30): the days
// since 1899-12-30 00:00 as the integral part, the time of day as the fraction.
using TDateTime = double;

// Seconds since 1970-01-01 00:00 to a date-time: seconds / 86400 + 25569,
// no time-zone conversion.
TDateTime UnixTimeToDateTime(std::int64_t unixSeconds);

// ---- Base64 ----------------------------------------------------------------

// Standard base64 (RFC 4648, "+/" alphabet, "=" fill); empty for empty input.
std::string Base64Encode(std::string_view bytes);

// One group of 1..3 bytes to four characters, the last 3 - n of them "=".
// Bytes past the third are ignored; an empty group gives an empty text.
std::string Base64EncodeGroup(std::string_view group);

// ---- Extractors ------------------------------------------------------------

// The text between the first "<name>" and the first "</name>"; empty when
// either is missing or the closing tag does not follow the opening one.
std::string TagContent(std::string_view name, std::string_view text);

// Contact pairs of an ICQ contact message: fields separated by 0xFE, the
// first field (the count) skipped, then UIN and nick alternately. Appends
// "uin=nick" for every pair whose two fields are non-empty and that is closed
// by a 0xFE.
void ParseContactPairs(std::string_view text, std::vector<std::string>& list);

}  // namespace kestrava
