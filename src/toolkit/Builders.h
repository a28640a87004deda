// Builders of every client-to-server packet of the sign-on and of the basic
// ICQ session, the password roasting, and the constant data they send.
//
// Each builder fills `buf` from position 0 with one complete FLAP frame,
// takes the frame's sequence number from the caller's counter (and
// increments it), and leaves Cursor at the frame length: the caller sends
// Data[0 .. Cursor-1]. Builders never send, allocate or fail. Where user data
// would not fit into the 8192-byte buffer (message texts, long lists), it is
// cut so that every length field in the frame still matches what follows it.
//
// IPv4 addresses are 32-bit values holding the four address bytes in network
// order in memory (as the socket layer returns them); they are written first
// octet first.
//
// Thread: any; the routines keep no state. The caller serialises the use of
// its sequence counters (the ICQ session does all of this on the main thread).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/PacketBuffer.h"
#include "toolkit/ProxyType.h"

namespace kestrava {

// ---- Constant data ----

// XOR table of the password roasting in the login packet.
extern const std::uint8_t RoastTable[16];
// Five 16-byte capability identifiers, sent in this order; the last one says
// that this client reads Unicode messages (kCapUnicodeMessages).
extern const std::uint8_t CapabilityList[80];
// Ten entries of (family, version, tool id, tool version), 16-bit each, as
// sent big-endian in the client-ready packet.
extern const std::uint16_t FamilyVersionTable[10][4];
// The client identification text of the login packet (51 bytes).
inline constexpr std::string_view ClientIdText =
    "ICQ Inc. - Product of ICQ (TM).2003b.5.56.1.3916.85";

// Byte i of the password XOR RoastTable[i mod 16]; same length as the input.
// Passwords over 16 characters take the table again from its first byte, as
// the servers that accept them do.
std::string RoastPassword(std::string_view password);

// ---- Sign-on frames (FLAP channel 1 unless stated) ----

// 00 00 00 01, TLV 1 UIN text, TLV 2 roasted password, TLV 3 client id,
// TLVs 16, 17, 18, 19, 1A, 14 (version numbers), TLV F "en", TLV E "us".
void BuildLoginPacket(TPacketBuffer& buf, std::uint32_t uin, std::string_view password,
                      std::uint16_t& sequence);
// 00 00 00 01, TLV 6 with the cookie bytes from the login server.
void BuildCookiePacket(TPacketBuffer& buf, std::string_view cookie, std::uint16_t& sequence);
// 00 00 00 01 only.
void BuildHello(TPacketBuffer& buf, std::uint16_t& sequence);
// Channel 1, no payload.
void BuildEmptySignOn(TPacketBuffer& buf, std::uint16_t& sequence);
// Channel 5, no payload.
void BuildKeepAlive(TPacketBuffer& buf, std::uint16_t& sequence);

// ---- SNAC frames (FLAP channel 2; SNAC flags 0, request id 0 unless stated) ----

void BuildFamilyVersions(TPacketBuffer& buf, std::uint16_t& sequence);         // (01,17)
void BuildRateRequest(TPacketBuffer& buf, std::uint16_t& sequence);            // (01,06)
void BuildRateAck(TPacketBuffer& buf, std::uint16_t& sequence);                // (01,08)
void BuildOwnInfoRequest(TPacketBuffer& buf, std::uint16_t& sequence);         // (01,0E)
void BuildLocationRightsRequest(TPacketBuffer& buf, std::uint16_t& sequence);  // (02,02)
void BuildBuddyRightsRequest(TPacketBuffer& buf, std::uint16_t& sequence);     // (03,02)
void BuildIcbmParamsRequest(TPacketBuffer& buf, std::uint16_t& sequence);      // (04,04)
void BuildPrivacyRightsRequest(TPacketBuffer& buf, std::uint16_t& sequence);   // (09,02)
void BuildSetIcbmParams(TPacketBuffer& buf, std::uint16_t& sequence);          // (04,02)
void BuildSetCapabilities(TPacketBuffer& buf, std::uint16_t& sequence);        // (02,04)
// (01,1E): TLV 6 status.
void BuildSetStatus(TPacketBuffer& buf, std::uint32_t status, std::uint16_t& sequence);
// (01,1E): TLV 6 status, TLV 8 zero, TLV C direct-connection block (37 bytes,
// or 36 without the connection-type byte for P_HTTPS and P_HTTP).
void BuildSetStatusFull(TPacketBuffer& buf, std::uint32_t status, std::uint32_t localIp,
                        std::uint16_t& sequence, TProxyType proxyType, std::uint32_t dcCookie,
                        std::uint16_t dcPort);
// (01,11): idle seconds, 60 when `idle` else 0.
void BuildSetIdle(TPacketBuffer& buf, bool idle, std::uint16_t& sequence);
// (01,02): FamilyVersionTable.
void BuildClientReady(TPacketBuffer& buf, std::uint16_t& sequence);
// (03,04): each UIN as decimal Text8, in order (an empty list: empty body).
void BuildAddBuddies(TPacketBuffer& buf, std::span<const std::uint32_t> uins,
                     std::uint16_t& sequence);
// (03,05): the same body as (03,04), taking the UINs off the client-side list.
void BuildRemoveBuddies(TPacketBuffer& buf, std::span<const std::uint32_t> uins,
                        std::uint16_t& sequence);
// (09,05) and (09,07): each entry as Text8, in order.
void BuildAddVisible(TPacketBuffer& buf, std::span<const std::string> entries,
                     std::uint16_t& sequence);
void BuildAddInvisible(TPacketBuffer& buf, std::span<const std::string> entries,
                       std::uint16_t& sequence);
// (04,06): a channel-1 message. Cookie, channel 1, recipient UIN as Text8,
// TLV 2 { TLV 0501 = 01, TLV 0101 = `charset`, subset 0000, text bytes },
// TLV 6 empty. `text` is written as it is, in the form `charset` names
// (toolkit/MessageText.h). A text too long for the buffer is cut so the frame
// stays whole, a UCS-2 text (charset 2) at a whole character.
void BuildMessage(TPacketBuffer& buf, std::uint32_t cookieHigh, std::uint32_t cookieLow,
                  std::uint16_t& sequence, std::string_view text, std::uint32_t uin,
                  std::uint16_t charset = 0);
// (04,06): a channel-4 (typed) message, the form of authorization requests
// (type 0x06) and grants (0x08). Cookie, channel 4, recipient UIN as Text8,
// TLV 5 { sender UIN LE32, type, flags, LE16 length counting the closing
// zero, text, zero }, TLV 6 empty. An empty text is written as 01 00 00.
void BuildTypedMessage(TPacketBuffer& buf, std::uint32_t cookieHigh, std::uint32_t cookieLow,
                       std::uint16_t& sequence, std::uint32_t toUin, std::uint32_t fromUin,
                       std::uint8_t type, std::uint8_t flags, std::string_view text);
// (17,04): TLV 1 registration block with the password as TextLEZ.
void BuildRegistrationRequest(TPacketBuffer& buf, std::string_view password,
                              std::uint16_t& sequence);
// (15,02): TLV 1 { LE length of the rest, UIN LE, type LE, meta counter LE,
// data }. The request id is 0x00010002 when the meta counter holds 2, else 0.
// Increments the meta counter afterwards. Data that would not fit is cut.
void BuildMetaRequest(TPacketBuffer& buf, std::uint32_t uin, std::uint16_t requestType,
                      std::uint16_t& metaSequence, std::uint16_t& sequence,
                      std::uint16_t dataLength, const void* data);
// BuildMetaRequest with type 0x003E and no data.
void BuildDeleteOfflineMessages(TPacketBuffer& buf, std::uint32_t uin, std::uint16_t& sequence,
                                std::uint16_t& metaSequence);

}  // namespace kestrava
