/*
 * Builds the byte-level packets the scripted servers send and tests compare against. ByteWriter
 * appends fixed-width integers in big- or little-endian order, length-prefixed texts and TLVs, and
 * returns itself so calls chain. The free builders put a body together with one ByteWriter and
 * most then wrap it with Snac; Flap adds the outer frame. Hex and FromHex turn bytes into readable
 * text and back for assertions.
 */
#include "sim/OscarPackets.h"

#include <cctype>
#include <cstdio>
#include <iterator>

namespace kestrava::testing {

// Keeps only the low 8 bits of v; every wider writer is built from this, so Be16(0x1234) pushes 12
// 34 and Le16(0x1234) pushes 34 12.
ByteWriter& ByteWriter::U8(std::uint32_t v) {
  bytes_.push_back(static_cast<std::uint8_t>(v));
  return *this;
}
ByteWriter& ByteWriter::Be16(std::uint32_t v) { return U8(v >> 8).U8(v); }
// Two Be16 calls, high half first: Be32(0x01020304) gives 01 02 03 04.
ByteWriter& ByteWriter::Be32(std::uint32_t v) { return Be16(v >> 16).Be16(v); }
ByteWriter& ByteWriter::Le16(std::uint32_t v) { return U8(v).U8(v >> 8); }
ByteWriter& ByteWriter::Le32(std::uint32_t v) { return Le16(v).Le16(v >> 16); }
ByteWriter& ByteWriter::Raw(const Bytes& b) {
  bytes_.insert(bytes_.end(), b.begin(), b.end());
  return *this;
}
ByteWriter& ByteWriter::Raw(std::string_view s) {
  bytes_.insert(bytes_.end(), s.begin(), s.end());
  return *this;
}
ByteWriter& ByteWriter::Raw(std::initializer_list<std::uint8_t> b) {
  bytes_.insert(bytes_.end(), b.begin(), b.end());
  return *this;
}
ByteWriter& ByteWriter::Zeros(std::size_t n) {
  bytes_.insert(bytes_.end(), n, 0);
  return *this;
}
// One length byte, then the bytes with no terminator: "42" gives 02 34 32.
ByteWriter& ByteWriter::Text8(std::string_view s) { return U8(s.size()).Raw(s); }
ByteWriter& ByteWriter::Text16(std::string_view s) { return Be16(s.size()).Raw(s); }
ByteWriter& ByteWriter::Text32Le(std::string_view s) { return Le32(s.size()).Raw(s); }
// The little-endian length counts a trailing NUL, so "hi" gives 03 00 68 69 00; an empty text is
// only 00 00, with no NUL.
ByteWriter& ByteWriter::Lnts(std::string_view s) {
  if (s.empty()) return Le16(0);
  return Le16(s.size() + 1).Raw(s).U8(0);
}
// Type and value length both big-endian, then the value as it is.
ByteWriter& ByteWriter::Tlv(std::uint16_t type, const Bytes& value) {
  return Be16(type).Be16(value.size()).Raw(value);
}
ByteWriter& ByteWriter::Tlv(std::uint16_t type, std::string_view value) {
  return Be16(type).Be16(value.size()).Raw(value);
}
ByteWriter& ByteWriter::TlvBe16(std::uint16_t type, std::uint16_t value) {
  return Be16(type).Be16(2).Be16(value);
}
ByteWriter& ByteWriter::TlvBe32(std::uint16_t type, std::uint32_t value) {
  return Be16(type).Be16(4).Be32(value);
}

Bytes FromText(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string ToText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Two lowercase digits per byte, joined by single spaces; tmp holds the two digits and the NUL.
// Empty input gives an empty string.
std::string Hex(const Bytes& b) {
  std::string out;
  char tmp[4];
  for (std::size_t i = 0; i < b.size(); ++i) {
    std::snprintf(tmp, sizeof tmp, "%02x", b[i]);
    if (i) out += ' ';
    out += tmp;
  }
  return out;
}

// Any character that is not a hex digit is skipped, so "2a 01" and "2a01" both give 2A 01; an odd
// last digit is dropped because it never finds a partner.
Bytes FromHex(std::string_view hex) {
  Bytes out;
  int nibble = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(nibble * 16 + v));
      nibble = -1;
    }
  }
  return out;
}

// Marker 0x2A, channel, sequence, then the big-endian data length before the data.
Bytes Flap(std::uint8_t channel, std::uint16_t seq, const Bytes& data) {
  return ByteWriter().U8(0x2A).U8(channel).Be16(seq).Be16(data.size()).Raw(data).Take();
}

// The header is 10 bytes (family, subtype, flags, request id), which is why readers of these SNACs
// start the body at offset 10.
Bytes Snac(std::uint16_t family, std::uint16_t subType, const Bytes& body, std::uint16_t flags,
           std::uint32_t requestId) {
  return ByteWriter().Be16(family).Be16(subType).Be16(flags).Be32(requestId).Raw(body).Take();
}

Bytes AuthSuccess(std::string_view uin, std::string_view address, const Bytes& cookie) {
  return AuthWithCookieType(uin, address, 0x0006, cookie);
}

// The extra TLV 0x008E comes before the TLVs of an ordinary success reply.
Bytes AuthSuccessLead008E(std::string_view uin, std::string_view address, const Bytes& cookie,
                          const Bytes& lead) {
  ByteWriter w;
  w.Tlv(0x008E, lead);
  w.Raw(AuthSuccess(uin, address, cookie));
  return w.Take();
}

Bytes AuthBadPassword(std::string_view uin) {
  return ByteWriter().Tlv(0x0001, uin).TlvBe16(0x0004, 0x0005).Take();
}

Bytes AuthTooOften(std::string_view uin) {
  return ByteWriter().Tlv(0x0001, uin).TlvBe16(0x0008, 0x0018).Take();
}

Bytes AuthRefused(std::string_view uin, std::uint16_t reason) {
  return ByteWriter().Tlv(0x0001, uin).TlvBe16(0x0008, reason).Take();
}

// TLV 1 with the UIN, TLV 5 with the address, then the cookie under the given type; AuthSuccess
// uses type 6.
Bytes AuthWithCookieType(std::string_view uin, std::string_view address, std::uint16_t cookieType,
                         const Bytes& cookie) {
  return ByteWriter().Tlv(0x0001, uin).Tlv(0x0005, address).Tlv(cookieType, cookie).Take();
}

Bytes HelloPayload() { return Bytes{0, 0, 0, 1}; }

// The same seven families are listed here and, each with version 1, in VersionsSnac.
Bytes FamiliesSnac() {
  ByteWriter body;
  for (std::uint16_t f : {0x0001, 0x0002, 0x0003, 0x0004, 0x0009, 0x0013, 0x0015}) body.Be16(f);
  return Snac(0x0001, 0x0003, body.Get());
}

Bytes VersionsSnac() {
  ByteWriter body;
  for (std::uint16_t f : {0x0001, 0x0002, 0x0003, 0x0004, 0x0009, 0x0013, 0x0015})
    body.Be16(f).Be16(1);
  return Snac(0x0001, 0x0018, body.Get());
}

Bytes MotdSnac() {
  return Snac(0x0001, 0x0013, ByteWriter().Be16(0x0004).Tlv(0x000B, "Welcome").Get());
}

Bytes RateInfoSnac() {
  // No classes: the client paces nothing.
  return Snac(0x0001, 0x0007, ByteWriter().Be16(0).Get());
}

RateClassParams GenerousClass1() { return {1, 80, 2500, 2000, 1500, 800, 6000, 6000}; }
RateClassParams ClassicMessageClass() { return {2, 20, 5100, 5000, 4000, 3000, 6000, 6000}; }

namespace {
// The class id, then seven 32-bit fields in order; withLastTime adds a 32-bit zero and a zero
// byte, so a class takes 30 bytes, or 35 with it.
void PutRateClass(ByteWriter& w, const RateClassParams& p, bool withLastTime) {
  w.Be16(p.id)
      .Be32(p.window)
      .Be32(p.clear)
      .Be32(p.alert)
      .Be32(p.limit)
      .Be32(p.disconnect)
      .Be32(p.current)
      .Be32(p.max);
  if (withLastTime) w.Be32(0).U8(0);
}
}  // namespace

// After the class count and the two classes come the groups: class id, number of pairs, then
// family and subtype pairs, three for class 1 and one for class 2.
Bytes RateInfoSnacClassic(bool withLastTime) {
  ByteWriter body;
  body.Be16(2);
  PutRateClass(body, GenerousClass1(), withLastTime);
  PutRateClass(body, ClassicMessageClass(), withLastTime);
  // Class 1 names a few start-up SNACs; class 2 the message send.
  // clang-format off
  body.Be16(1).Be16(3).Be16(0x0001).Be16(0x0006).Be16(0x0001).Be16(0x0008).Be16(0x0001).Be16(0x001E);
  // clang-format on
  body.Be16(2).Be16(1).Be16(0x0004).Be16(0x0006);
  return Snac(0x0001, 0x0007, body.Get());
}

// A change code followed by one class laid out as in the rate-info reply.
Bytes RateChangeSnac(std::uint16_t code, const RateClassParams& params, bool withLastTime) {
  ByteWriter body;
  body.Be16(code);
  PutRateClass(body, params, withLastTime);
  return Snac(0x0001, 0x000A, body.Get());
}

Bytes PrivacyRightsSnac() {
  return Snac(0x0009, 0x0003, ByteWriter().TlvBe16(0x0001, 200).TlvBe16(0x0002, 200).Get());
}

namespace {
// Capabilities a real console client announces (0x000D of its block).
// clang-format off
constexpr std::uint8_t kClientCapabilities[] = {
    0x09, 0x46, 0x13, 0x44, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00,
    0x09, 0x46, 0x13, 0x49, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00,
    0x09, 0x46, 0x13, 0x4E, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00,
    0x97, 0xB1, 0x27, 0x51, 0x24, 0x3C, 0x43, 0x34, 0xAD, 0x22, 0xD6, 0xAB, 0xF7, 0x3F, 0x14, 0x92,
};
// clang-format on
constexpr std::uint32_t kSignOnTime = 0x6B241B58;
// The size of the value DcInfoTlv writes: 4+4+1+2+4 bytes, five 32-bit words and a final 16-bit
// word make 37, so the empty block has the same length.
constexpr std::size_t kDcInfoLength = 37;

// A decimal UIN text as a number (0 when it is none).
std::uint32_t UinNumber(std::string_view text) {
  // An empty text gives 0, as does any non-digit character.
  std::uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return v;
}
}  // namespace

Bytes DcInfoTlv(std::uint32_t address, std::uint16_t port, std::uint32_t cookie) {
  ByteWriter value;
  // The port is written as a 32-bit field; the version byte 4 and the 16-bit 8 follow it.
  value.Be32(address).Be32(port).U8(4).Be16(8).Be32(cookie);
  value.Be32(0x50).Be32(3).Be32(0xFFFFFF42).Be32(0x00070100).Be32(0x04000000).Be16(0);
  return ByteWriter().Tlv(0x000C, value.Get()).Take();
}

Bytes EmptyDcInfoTlv() { return ByteWriter().Tlv(0x000C, Bytes(kDcInfoLength, 0)).Take(); }

Bytes ConsoleClientCapabilities() {
  return Bytes(std::begin(kClientCapabilities), std::end(kClientCapabilities));
}

Bytes UserInfoBlock(std::uint32_t status, const Bytes& dcInfoTlv, const Bytes& capabilities) {
  ByteWriter w;
  // The TLV count is the four fixed TLVs plus one each for the block and the capabilities when
  // present: both given gives 6. dcInfoTlv is written raw, so it must already be a whole TLV.
  w.Be16(0).Be16(4 + (dcInfoTlv.empty() ? 0 : 1) + (capabilities.empty() ? 0 : 1));
  w.TlvBe32(0x0003, kSignOnTime).TlvBe16(0x0001, 0x0051).TlvBe32(0x0006, status);
  w.Raw(dcInfoTlv);
  if (!capabilities.empty()) w.Tlv(0x000D, capabilities);
  w.TlvBe32(0x001E, 0);
  return w.Take();
}

// Fixed sign-on time and class, status 0, and the same four-TLV layout as a client block without
// block or capabilities.
Bytes ServerUserInfoBlock() {
  ByteWriter w;
  w.Be16(0).Be16(4);
  w.TlvBe32(0x0003, 0x886E0900).TlvBe16(0x0001, 0x0010).TlvBe32(0x0006, 0).TlvBe32(0x001E, 0);
  return w.Take();
}

Bytes EmptyUserInfoBlock() { return ByteWriter().Be16(0).Be16(0).Take(); }

// Channel 1: TLV 2 holds a features fragment 0x0501, then fragment 0x0101 whose length is the text
// plus the charset and subcharset words, so a 5-byte text gives length 9.
Bytes IncomingPlainMessage(std::string_view fromUin, const Bytes& text, std::uint16_t charset,
                           std::uint32_t cookieHigh, std::uint32_t cookieLow,
                           const Bytes& senderInfo) {
  ByteWriter inner;
  inner.Tlv(0x0501, Bytes{0x01});
  inner.Be16(0x0101).Be16(text.size() + 4).Be16(charset).Be16(0).Raw(text);
  ByteWriter body;
  body.Be32(cookieHigh).Be32(cookieLow).Be16(1).Text8(fromUin).Raw(senderInfo);
  body.Tlv(0x0002, inner.Get());
  return Snac(0x0004, 0x0007, body.Get());
}

// The same channel-1 envelope as IncomingPlainMessage, but the TLV 2 value is taken as given
// instead of built.
Bytes RelayedPlainMessage(std::string_view fromUin, const Bytes& messageTlvValue,
                          std::uint32_t cookieHigh, std::uint32_t cookieLow,
                          const Bytes& senderInfo) {
  ByteWriter body;
  body.Be32(cookieHigh).Be32(cookieLow).Be16(1).Text8(fromUin).Raw(senderInfo);
  body.Tlv(0x0002, messageTlvValue);
  return Snac(0x0004, 0x0007, body.Get());
}

Bytes IncomingAdvancedMessage(const Ch2Message& m) {
  // Extension data (TLV 0x2711): 0x1B, 26 bytes, sequence, 16 bytes, type,
  // flags, status and priority, then the tail.
  ByteWriter ext;
  ext.U8(0x1B).Raw({0x00, 0x08}).Zeros(24).Be16(m.seq).Zeros(16).U8(m.type).U8(m.flags);
  ext.Le16(0).Le16(1).Raw(m.tail);
  // The rendezvous block repeats the envelope's cookie and names a fixed 16-byte capability; the
  // optional TLV 0x000F is written with zero length.
  ByteWriter rv;
  rv.Be16(0);  // request kind: request
  rv.Be32(m.cookieHigh).Be32(m.cookieLow);
  // clang-format off
  rv.Raw({0x09, 0x46, 0x13, 0x49, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00});
  // clang-format on
  rv.TlvBe16(0x000A, 1);
  if (m.withTlvF) rv.Be16(0x000F).Be16(0);
  rv.Tlv(0x2711, ext.Get());
  ByteWriter body;
  body.Be32(m.cookieHigh).Be32(m.cookieLow).Be16(2).Text8(m.fromUin).Raw(m.senderInfo);
  body.Tlv(0x0005, rv.Get());
  return Snac(0x0004, 0x0007, body.Get());
}

// Channel 4 with a fixed cookie; the TLV 5 value starts with the sender's UIN as a little-endian
// number parsed from fromUin, then the type word and the caller's LNTS and extra bytes.
Bytes IncomingTypedMessage(std::string_view fromUin, std::uint16_t typeWord, const Bytes& lnts,
                           const Bytes& extra, const Bytes& senderInfo) {
  ByteWriter value;
  value.Le32(UinNumber(fromUin)).Le16(typeWord).Raw(lnts).Raw(extra);
  ByteWriter body;
  body.Be32(0xAABBCCDD).Be32(0x00010000).Be16(4).Text8(fromUin).Raw(senderInfo);
  body.Tlv(0x0005, value.Get());
  return Snac(0x0004, 0x0007, body.Get());
}

// Warning level 0 and the count of entries; each entry is written raw, so each must be a complete
// TLV.
Bytes OnlineSnac(std::string_view uin, const std::vector<Bytes>& tlvs) {
  ByteWriter body;
  body.Text8(uin).Be16(0).Be16(tlvs.size());
  for (const auto& t : tlvs) body.Raw(t);
  return Snac(0x0003, 0x000B, body.Get());
}

// The same (03,0B) as OnlineSnac, with the TLV list built by UserInfoBlock.
Bytes PresenceSnac(std::string_view uin, std::uint32_t status, const Bytes& dcInfoTlv,
                   const Bytes& capabilities) {
  return Snac(0x0003, 0x000B,
              ByteWriter().Text8(uin).Raw(UserInfoBlock(status, dcInfoTlv, capabilities)).Get());
}

// The UIN with warning level and TLV count both 0.
Bytes OfflineSnac(std::string_view uin) {
  return Snac(0x0003, 0x000C, ByteWriter().Text8(uin).Be16(0).Be16(0).Get());
}

// The inner length counts what follows it, UIN, type and sequence (8 bytes) plus the body: a
// 10-byte body gives 18. The request id is always 0x00010002.
Bytes MetaReply(std::uint32_t uin, std::uint16_t type, std::uint16_t seq, const Bytes& body) {
  ByteWriter block;
  block.Le16(8 + body.size()).Le32(uin).Le16(type).Le16(seq).Raw(body);
  return Snac(0x0015, 0x0003, ByteWriter().Tlv(0x0001, block.Get()).Get(), 0, 0x00010002);
}

// Sender UIN, then the send time field by field, the type word and the text as LNTS, little-endian
// throughout.
Bytes OfflineMessageBody(std::uint32_t fromUin, std::uint16_t year, std::uint8_t month,
                         std::uint8_t day, std::uint8_t hour, std::uint8_t minute,
                         std::uint16_t typeWord, std::string_view text) {
  return ByteWriter()
      .Le32(fromUin)
      .Le16(year)
      .U8(month)
      .U8(day)
      .U8(hour)
      .U8(minute)
      .Le16(typeWord)
      .Lnts(text)
      .Take();
}

}  // namespace kestrava::testing
