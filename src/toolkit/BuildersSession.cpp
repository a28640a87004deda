// SNAC frames of the session set-up: family versions, rates, rights
// requests, ICBM parameters, capabilities, status, idle time, client ready
// and the contact, visible and invisible lists.
#include <string>

#include "toolkit/BuilderSupport.h"
#include "toolkit/Builders.h"

namespace kestrava {

// BuildSetCapabilities sends all 80 bytes as the value of TLV 5 and takes the length from sizeof,
// so adding or removing rows here changes that TLV's length with no other edit.
const std::uint8_t CapabilityList[80] = {
    0x09, 0x46, 0x13, 0x49, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00,
    0x97, 0xB1, 0x27, 0x51, 0x24, 0x3C, 0x43, 0x34, 0xAD, 0x22, 0xD6, 0xAB, 0xF7, 0x3F, 0x14, 0x92,
    0x2E, 0x7A, 0x64, 0x75, 0xFA, 0xDF, 0x4D, 0xC8, 0x88, 0x6F, 0xEA, 0x35, 0x95, 0xFD, 0xB6, 0xDF,
    0x09, 0x46, 0x13, 0x44, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00,
    0x09, 0x46, 0x13, 0x4E, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00,
};

// Ten rows of four 16-bit values. BuildFamilyVersions sends only the first two fields of each row,
// and BuildClientReady sends all four. Both frames therefore list the rows in the same order, and
// a row added here reaches both frames.
const std::uint16_t FamilyVersionTable[10][4] = {
    {0x0001, 0x0003, 0x0110, 0x047B}, {0x0013, 0x0002, 0x0110, 0x047B},
    {0x0002, 0x0001, 0x0101, 0x047B}, {0x0003, 0x0001, 0x0110, 0x047B},
    {0x0015, 0x0001, 0x0110, 0x047B}, {0x0004, 0x0001, 0x0110, 0x047B},
    {0x0006, 0x0001, 0x0110, 0x047B}, {0x0009, 0x0001, 0x0110, 0x047B},
    {0x000A, 0x0001, 0x0110, 0x047B}, {0x000B, 0x0001, 0x0110, 0x047B},
};

namespace {

// A SNAC frame without a body.
void BuildEmptySnac(TPacketBuffer& buf, std::uint16_t& sequence, std::uint16_t family,
                    std::uint16_t subType) {
  builder::BeginSnacFrame(buf, sequence, family, subType);
  BufEndFLAP(buf);
}

// Entries as Text8; only whole entries go in, so a list too long for the
// buffer loses its last entries rather than carrying a cut one.
void BuildTextList(TPacketBuffer& buf, std::span<const std::string> entries,
                   std::uint16_t& sequence, std::uint16_t subType) {
  builder::BeginSnacFrame(buf, sequence, 0x0009, subType);
  for (const std::string& entry : entries) {
    // One length byte plus the entry, capped at 255 as a Text8 length allows. For example, a
    // 300-byte entry needs 256 bytes of room. The loop breaks instead of skipping, so the frame
    // always carries a leading run of the list.
    if (1 + std::min<std::size_t>(entry.size(), 255) > builder::RoomAfter(buf, 0)) break;
    BufPutText8(buf, entry);
  }
  BufEndFLAP(buf);
}

}  // namespace

void BuildFamilyVersions(TPacketBuffer& buf, std::uint16_t& sequence) {
  builder::BeginSnacFrame(buf, sequence, 0x0001, 0x0017);
  // Two fields per row make a body of 10 × 4 = 40 bytes.
  for (const auto& entry : FamilyVersionTable) {
    BufPutBE(buf, entry[0], 2);
    BufPutBE(buf, entry[1], 2);
  }
  BufEndFLAP(buf);
}

void BuildRateRequest(TPacketBuffer& buf, std::uint16_t& sequence) {
  BuildEmptySnac(buf, sequence, 0x0001, 0x0006);
}

void BuildRateAck(TPacketBuffer& buf, std::uint16_t& sequence) {
  builder::BeginSnacFrame(buf, sequence, 0x0001, 0x0008);
  // The five class numbers 1..5, each written as 2 bytes, make a 10-byte body.
  for (std::uint32_t rateClass = 1; rateClass <= 5; ++rateClass) BufPutBE(buf, rateClass, 2);
  BufEndFLAP(buf);
}

void BuildOwnInfoRequest(TPacketBuffer& buf, std::uint16_t& sequence) {
  BuildEmptySnac(buf, sequence, 0x0001, 0x000E);
}

void BuildLocationRightsRequest(TPacketBuffer& buf, std::uint16_t& sequence) {
  BuildEmptySnac(buf, sequence, 0x0002, 0x0002);
}

void BuildBuddyRightsRequest(TPacketBuffer& buf, std::uint16_t& sequence) {
  BuildEmptySnac(buf, sequence, 0x0003, 0x0002);
}

void BuildIcbmParamsRequest(TPacketBuffer& buf, std::uint16_t& sequence) {
  BuildEmptySnac(buf, sequence, 0x0004, 0x0004);
}

void BuildPrivacyRightsRequest(TPacketBuffer& buf, std::uint16_t& sequence) {
  BuildEmptySnac(buf, sequence, 0x0009, 0x0002);
}

// The body is 2 + 4 + 2 + 2 + 2 + 4 = 16 bytes of fixed values; no parameter changes it.
void BuildSetIcbmParams(TPacketBuffer& buf, std::uint16_t& sequence) {
  builder::BeginSnacFrame(buf, sequence, 0x0004, 0x0002);
  BufPutBE(buf, 0x0000, 2);      // channel: all
  BufPutBE(buf, 0x00000003, 4);  // message flags
  BufPutBE(buf, 8000, 2);        // maximum message size
  BufPutBE(buf, 999, 2);         // maximum sender warning level
  BufPutBE(buf, 999, 2);         // maximum receiver warning level
  BufPutBE(buf, 0, 4);           // minimum message interval
  BufEndFLAP(buf);
}

void BuildSetCapabilities(TPacketBuffer& buf, std::uint16_t& sequence) {
  builder::BeginSnacFrame(buf, sequence, 0x0002, 0x0004);
  BufPutTLVBytes(buf, 0x0005, sizeof CapabilityList, CapabilityList);
  BufEndFLAP(buf);
}

void BuildSetStatus(TPacketBuffer& buf, std::uint32_t status, std::uint16_t& sequence) {
  builder::BeginSnacFrame(buf, sequence, 0x0001, 0x001E);
  // Only the status TLV goes in; BuildSetStatusFull sends the same status with the TLV 8 and TLV
  // 0x0C blocks added.
  BufPutTLVInt(buf, 0x0006, 4, status);
  BufEndFLAP(buf);
}

void BuildSetStatusFull(TPacketBuffer& buf, std::uint32_t status, std::uint32_t localIp,
                        std::uint16_t& sequence, TProxyType proxyType, std::uint32_t dcCookie,
                        std::uint16_t dcPort) {
  builder::BeginSnacFrame(buf, sequence, 0x0001, 0x001E);
  BufPutTLVInt(buf, 0x0006, 4, status);
  BufPutTLVInt(buf, 0x0008, 2, 0);
  // BeginTLV returns the block's position, and EndTLV writes the length of everything put after
  // it. After the address, the fields below add up to 4 + 1 + 2 + 4 + 4 + 4 + 12 + 2 = 33 bytes.
  const std::uint16_t block = builder::BeginTLV(buf, 0x000C);
  builder::PutAddress(buf, localIp);
  // The 16-bit port is written as 4 bytes, so its high two bytes are always zero.
  BufPutBE(buf, dcPort, 4);
  // Connection type, always present: servers read the block by its fixed
  // 37-byte layout. 0x04 direct, 0x02 through a SOCKS proxy, 0x01 behind a
  // web proxy or the gateway (firewalled: no peer connections accepted).
  std::uint8_t connectionType = 0x01;
  if (proxyType == P_NONE) connectionType = 0x04;
  else if (proxyType == P_SOCKS4 || proxyType == P_SOCKS5) connectionType = 0x02;
  BufPutBE(buf, connectionType, 1);
  BufPutBE(buf, 0x0008, 2);  // peer protocol version
  BufPutBE(buf, dcCookie, 4);
  BufPutBE(buf, 0x00000050, 4);  // web front port
  BufPutBE(buf, 0x00000003, 4);  // client features
  // Three zero 4-byte fields, then a zero 2-byte field, close the block with 14 zero bytes.
  for (int stamp = 0; stamp < 3; ++stamp) BufPutBE(buf, 0, 4);
  BufPutBE(buf, 0, 2);
  builder::EndTLV(buf, block);
  BufEndFLAP(buf);
}

void BuildSetIdle(TPacketBuffer& buf, bool idle, std::uint16_t& sequence) {
  builder::BeginSnacFrame(buf, sequence, 0x0001, 0x0011);
  // Only two values can be sent: 60 when idle and 0 otherwise.
  BufPutBE(buf, idle ? 60 : 0, 4);
  BufEndFLAP(buf);
}

void BuildClientReady(TPacketBuffer& buf, std::uint16_t& sequence) {
  builder::BeginSnacFrame(buf, sequence, 0x0001, 0x0002);
  // All four fields of every row give a body of 10 × 8 = 80 bytes.
  for (const auto& entry : FamilyVersionTable) {
    for (std::uint16_t field : entry) BufPutBE(buf, field, 2);
  }
  BufEndFLAP(buf);
}

namespace {

void BuildBuddyList(TPacketBuffer& buf, std::span<const std::uint32_t> uins,
                    std::uint16_t& sequence, std::uint16_t subType) {
  builder::BeginSnacFrame(buf, sequence, 0x0003, subType);
  for (std::uint32_t uin : uins) {
    // A 32-bit UIN has at most 10 decimal digits (4294967295), so an entry never reaches the
    // 255-byte Text8 limit and needs no cap, unlike BuildTextList.
    const std::string text = std::to_string(uin);
    // The 1 is the Text8 length byte. Breaking here means UINs after the first one that does not
    // fit are left out as well.
    if (1 + text.size() > builder::RoomAfter(buf, 0)) break;  // whole entries only
    BufPutText8(buf, text);
  }
  BufEndFLAP(buf);
}

}  // namespace

// Adding and removing build the same frame and differ only in subtype, 0x0004 or 0x0005.
void BuildAddBuddies(TPacketBuffer& buf, std::span<const std::uint32_t> uins,
                     std::uint16_t& sequence) {
  BuildBuddyList(buf, uins, sequence, 0x0004);
}

void BuildRemoveBuddies(TPacketBuffer& buf, std::span<const std::uint32_t> uins,
                        std::uint16_t& sequence) {
  BuildBuddyList(buf, uins, sequence, 0x0005);
}

// The visible and invisible lists share BuildTextList and differ only in subtype, 0x0005 or
// 0x0007.
void BuildAddVisible(TPacketBuffer& buf, std::span<const std::string> entries,
                     std::uint16_t& sequence) {
  BuildTextList(buf, entries, sequence, 0x0005);
}

void BuildAddInvisible(TPacketBuffer& buf, std::span<const std::string> entries,
                       std::uint16_t& sequence) {
  BuildTextList(buf, entries, sequence, 0x0007);
}

}  // namespace kestrava
