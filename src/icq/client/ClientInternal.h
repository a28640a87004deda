// Private to the client's sources: the reader over a received frame, the
// buffer incoming frames are copied into, and small helpers shared by the
// handlers. Not part of the public interface.
//
// Thread: the main thread, like the client.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "icq/client/ICQClient.h"
#include "toolkit/MessageText.h"
#include "toolkit/PacketBuffer.h"

namespace kestrava {

// The buffer every channel-2 and channel-4 frame is copied into. Bytes past
// the current frame are always zero (short packets read zeros), and only
// what the previous frame wrote is cleared before the next one is copied in,
// so a small frame costs a small copy and no 8 KB clear.
struct TICQClient::InBuffer {
  TPacketBuffer buf;
  std::uint16_t dirty = 0;  // bytes at the front that may be non-zero

  void Load(const std::uint8_t* data, std::uint16_t length);
};

// Reads one received frame with the packet buffer's readers; every read
// stays inside the buffer whatever the packet claims. Reads past the frame's
// end still give zeros (the buffer behind it is zero-filled), but they set
// `overrun`, which stays set: a handler raises no event and sends no answer
// once it is set, and the client logs the frame as truncated.
struct TICQClient::FrameReader {
  TPacketBuffer& b;
  std::uint16_t length = 0;  // bytes of the frame in `b`
  bool overrun = false;      // some read wanted bytes past `length`

  std::uint32_t Be8() {
    Want(1);
    return BufGetBE(b, 1);
  }
  std::uint32_t Be16() {
    Want(2);
    return BufGetBE(b, 2);
  }
  std::uint32_t Be32() {
    Want(4);
    return BufGetBE(b, 4);
  }
  std::uint32_t Le16() {
    Want(2);
    return BufGetLE(b, 2);
  }
  std::uint32_t Le32() {
    Want(4);
    return BufGetLE(b, 4);
  }
  std::string Bytes(std::int32_t n) {
    if (n > 0) Want(static_cast<std::uint32_t>(n));
    return BufGetBytes(b, n);
  }
  std::string Text8() { return Checked(BufGetText8(b)); }
  std::string Text16() { return Checked(BufGetText16(b)); }
  std::string Text32Le() { return Checked(BufGetText32LE(b)); }
  std::string Lnts() { return Checked(BufGetTextLEZ(b)); }
  // Moves the cursor forward, never past the end of the data area.
  void Skip(std::uint32_t n) {
    Want(n);
    std::uint32_t to = static_cast<std::uint32_t>(b.Cursor) + n;
    b.Cursor = static_cast<std::uint16_t>(to > PacketBufferSize ? PacketBufferSize : to);
  }
  std::uint16_t Pos() const { return b.Cursor; }
  void Seek(std::uint16_t pos) { b.Cursor = pos; }
  // Steps over the user-info block that follows a UIN in messages and
  // presence reports: the warning level, the TLV count and that many TLVs
  // (type, BE16 length, value). Real servers put four to six TLVs there,
  // some the sender's capability list (TLV 0x000D): the result tells
  // whether that list holds the Unicode-messages capability, and is empty
  // when the block has no list.
  std::optional<bool> SkipUserInfo() {
    Skip(2);
    std::optional<bool> unicode;
    for (std::uint32_t n = Be16(); n > 0 && !overrun; --n) {
      const std::uint32_t type = Be16();
      const std::uint32_t size = Be16();
      if (type == 0x000D) {
        unicode = HasUnicodeCapability(Bytes(static_cast<std::int32_t>(size)));
      } else {
        Skip(size);
      }
    }
    return unicode;
  }
  // After a plain message's text: its colours and the mark that may follow
  // them; true when the mark says the text is UTF-8. Nothing past the
  // frame's end is read, and a message without the mark is no overrun.
  bool Utf8Mark() { return ReadUtf8TextMark(b, length); }

 private:
  // Notes a read of `n` bytes at the cursor that would pass the frame's end.
  void Want(std::uint32_t n) {
    if (static_cast<std::uint32_t>(b.Cursor) + n > length) overrun = true;
  }
  std::string Checked(std::string text) {
    if (b.Cursor > length) overrun = true;
    return text;
  }
};

// A 32-bit IPv4 address held in network order (first octet first) as
// dotted decimal text.
std::string DottedAddress(const std::uint8_t bytes[4]);

// Description and URL of a URL message: the text before the first 0xFE,
// and the rest after it (cut to `urlLimit` characters when given).
void SplitUrlText(const std::string& text, std::string& description, std::string& url,
                  std::size_t urlLimit = std::string::npos);

// The text of a channel-1 message in its character set: 0 and 3 as they
// are, 2 (UCS-2BE) converted to Windows-1251 with "?" for what it lacks,
// anything else UTF-8 converted to Windows-1251.
std::string DecodeMessageText(const std::string& raw, std::uint16_t charset);

// The date-time (days since 1899-12-30, time of day as the fraction) of an
// offline message's fields; 0 when they form no valid date or time.
double OfflineMessageDateTime(int year, int month, int day, int hour, int minute);

}  // namespace kestrava
