// Byte builders for the server's side of OSCAR: FLAP frames, SNACs, TLVs,
// authorisation replies of every kind, and the server packets the tests and
// the scripted server deliver (incoming messages on channels 1, 2 and 4,
// presence reports, information-service replies). Written independently of
// the client's toolkit so that the two check each other.
//
// Thread: any; pure functions and a value type.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::testing {

using Bytes = std::vector<std::uint8_t>;

// An append-only byte writer.
class ByteWriter {
 public:
  ByteWriter& U8(std::uint32_t v);
  ByteWriter& Be16(std::uint32_t v);
  ByteWriter& Be32(std::uint32_t v);
  ByteWriter& Le16(std::uint32_t v);
  ByteWriter& Le32(std::uint32_t v);
  ByteWriter& Raw(const Bytes& b);
  ByteWriter& Raw(std::string_view s);
  ByteWriter& Raw(std::initializer_list<std::uint8_t> b);
  ByteWriter& Zeros(std::size_t n);
  ByteWriter& Text8(std::string_view s);     // 1-byte length, bytes
  ByteWriter& Text16(std::string_view s);    // BE16 length, bytes
  ByteWriter& Text32Le(std::string_view s);  // LE32 length, bytes
  ByteWriter& Lnts(std::string_view s);      // LE16 length incl. zero, bytes, zero
  ByteWriter& Tlv(std::uint16_t type, const Bytes& value);
  ByteWriter& Tlv(std::uint16_t type, std::string_view value);
  ByteWriter& TlvBe16(std::uint16_t type, std::uint16_t value);
  ByteWriter& TlvBe32(std::uint16_t type, std::uint32_t value);
  const Bytes& Get() const { return bytes_; }
  Bytes Take() { return std::move(bytes_); }
  std::size_t Size() const { return bytes_.size(); }

 private:
  Bytes bytes_;
};

Bytes FromText(std::string_view s);
std::string ToText(const Bytes& b);
std::string Hex(const Bytes& b);  // "2a 02 00 01"
// Parses "2A 05 00 01" (blanks optional) into bytes.
Bytes FromHex(std::string_view hex);

// A whole FLAP frame.
Bytes Flap(std::uint8_t channel, std::uint16_t seq, const Bytes& data);
// A SNAC payload (header + body), to put into a channel-2 frame.
Bytes Snac(std::uint16_t family, std::uint16_t subType, const Bytes& body, std::uint16_t flags = 0,
           std::uint32_t requestId = 0);

// ---- authorisation replies (channel-4 payloads of the login server) -------

Bytes AuthSuccess(std::string_view uin, std::string_view address, const Bytes& cookie);
// Same, opened by a TLV 0x008E whose value `lead` must be skipped.
Bytes AuthSuccessLead008E(std::string_view uin, std::string_view address, const Bytes& cookie,
                          const Bytes& lead);
Bytes AuthBadPassword(std::string_view uin);  // TLV 1, TLV 4
Bytes AuthTooOften(std::string_view uin);     // TLV 1, TLV 8
// A refusal as servers send it today: TLV 1, TLV 8 with the 16-bit reason,
// no TLV 4.
Bytes AuthRefused(std::string_view uin, std::uint16_t reason);
// TLV 1, TLV 5, then a cookie TLV of the given type (0x0006 is good).
Bytes AuthWithCookieType(std::string_view uin, std::string_view address, std::uint16_t cookieType,
                         const Bytes& cookie);

// ---- start-up exchange ------------------------------------------------------

Bytes HelloPayload();  // 00 00 00 01
Bytes FamiliesSnac();  // (01,03)
Bytes VersionsSnac();  // (01,18)
Bytes MotdSnac();      // (01,13)
Bytes RateInfoSnac();  // (01,07) announcing no classes: no pacing

// Parameters of one rate class as a server announces them.
struct RateClassParams {
  std::uint16_t id = 0;
  std::uint32_t window = 0, clear = 0, alert = 0, limit = 0, disconnect = 0, current = 0, max = 0;
};
// A generous class 1 and the classic message class 2 (window 20, clear 5100,
// alert 5000, limit 4000, disconnect 3000, max 6000) that covers (04,06).
RateClassParams GenerousClass1();
RateClassParams ClassicMessageClass();
// (01,07) with GenerousClass1 and ClassicMessageClass; class records of 35
// bytes (last-time field and state byte) or of the older 30.
Bytes RateInfoSnacClassic(bool withLastTime);
// (01,0A) rate notice: code 1 changed, 2 warning, 3 limited, 4 clear.
Bytes RateChangeSnac(std::uint16_t code, const RateClassParams& params, bool withLastTime);
Bytes PrivacyRightsSnac();  // (09,03)

// ---- user-info blocks ---------------------------------------------------

// What real servers put after the UIN of a message's sender (SNAC(04,07))
// and of a contact in a presence report (SNAC(03,0B)), as the captures of
// two servers show it: the warning level, the TLV count and the TLVs.

// TLV 0x000C (type, length, 37-byte value) of a client that takes direct
// connections: `address` (first octet in the high byte), `port`, kind 4,
// protocol 8, `cookie`, then the web port 0x50, features 3, three client
// stamps and two zero bytes.
Bytes DcInfoTlv(std::uint32_t address, std::uint16_t port, std::uint32_t cookie);
// The all-zero TLV 0x000C of a client that announced no direct-connection data.
Bytes EmptyDcInfoTlv();
// The capabilities a real console client announces (and servers repeat in
// its presence and before its messages): four 16-byte identifiers, the
// Unicode-messages one among them.
Bytes ConsoleClientCapabilities();
// A sender's or contact's block: 0x0003 sign-on time, 0x0001 user class
// 0x0051, 0x0006 `status`, `dcInfoTlv` as it is (left out when empty),
// 0x000D `capabilities` (left out when empty), 0x001E. The default is what a
// real console client's messages carry.
Bytes UserInfoBlock(std::uint32_t status = 0,
                    const Bytes& dcInfoTlv = DcInfoTlv(0x7F000001, 42100, 0),
                    const Bytes& capabilities = ConsoleClientCapabilities());
// The four-TLV block of a message the server restates itself: 0x0003,
// 0x0001 user class 0x0010, 0x0006 status 0, 0x001E.
Bytes ServerUserInfoBlock();
// A block with no TLVs (warning level 0, count 0), as older servers send.
Bytes EmptyUserInfoBlock();

// ---- messages -----------------------------------------------------------

// (04,07) channel 1 with the text in TLV 0101, given character set.
Bytes IncomingPlainMessage(std::string_view fromUin, const Bytes& text, std::uint16_t charset = 0,
                           std::uint32_t cookieHigh = 0x01020304,
                           std::uint32_t cookieLow = 0x05060708,
                           const Bytes& senderInfo = UserInfoBlock());
// (04,07) channel 1 carrying the TLV 0002 value of a client's (04,06) as it is.
Bytes RelayedPlainMessage(std::string_view fromUin, const Bytes& messageTlvValue,
                          std::uint32_t cookieHigh, std::uint32_t cookieLow,
                          const Bytes& senderInfo = UserInfoBlock());
// The 47 bytes of the extension block that a channel-2 acknowledgement copies:
// 0x1B, 26 bytes, sequence, 16 bytes, type, flags (plus status/priority
// follow outside).
struct Ch2Message {
  std::string fromUin;
  std::uint32_t cookieHigh = 0x11223344;
  std::uint32_t cookieLow = 0x55660000;  // low 16 bits of the high half of the second word = msg id
  std::uint16_t seq = 0xFFFE;
  std::uint8_t type = 0x01;
  std::uint8_t flags = 0x00;
  bool withTlvF = false;
  Bytes tail;  // what follows status/priority (text LNTS, plug-in data, ...)
  Bytes senderInfo = UserInfoBlock();
};
Bytes IncomingAdvancedMessage(const Ch2Message& m);
// (04,07) channel 4: the sender's block, then TLV 0005 { sender UIN LE32,
// `typeWord` LE16, `lnts`, `extra` }.
Bytes IncomingTypedMessage(std::string_view fromUin, std::uint16_t typeWord, const Bytes& lnts,
                           const Bytes& extra = {}, const Bytes& senderInfo = UserInfoBlock());

// ---- presence -----------------------------------------------------------

// (03,0B) with exactly the TLVs given (warning level 0, their count).
Bytes OnlineSnac(std::string_view uin, const std::vector<Bytes>& tlvs);
// (03,0B) as real servers report a contact: UserInfoBlock(status, dcInfoTlv,
// capabilities).
Bytes PresenceSnac(std::string_view uin, std::uint32_t status, const Bytes& dcInfoTlv,
                   const Bytes& capabilities = ConsoleClientCapabilities());
Bytes OfflineSnac(std::string_view uin);  // (03,0C)

// ---- information service (15,03) -----------------------------------------

// Wraps a meta reply body: TLV 1 { LE16 len, LE32 uin, LE16 type, LE16 seq, body }.
Bytes MetaReply(std::uint32_t uin, std::uint16_t type, std::uint16_t seq, const Bytes& body);
// Offline message (type 0x0041) body.
Bytes OfflineMessageBody(std::uint32_t fromUin, std::uint16_t year, std::uint8_t month,
                         std::uint8_t day, std::uint8_t hour, std::uint8_t minute,
                         std::uint16_t typeWord, std::string_view text);

}  // namespace kestrava::testing
