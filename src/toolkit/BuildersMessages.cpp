// SNAC frames that carry user data: the channel-1 message, the new-UIN
// registration request and the information-service (meta) requests.
#include <string>

#include "toolkit/BuilderSupport.h"
#include "toolkit/Builders.h"
#include "toolkit/MessageText.h"

namespace kestrava {
namespace {

constexpr std::uint16_t kMetaTypeDeleteOffline = 0x003E;

}  // namespace

void BuildMessage(TPacketBuffer& buf, std::uint32_t cookieHigh, std::uint32_t cookieLow,
                  std::uint16_t& sequence, std::string_view text, std::uint32_t uin,
                  std::uint16_t charset) {
  builder::BeginSnacFrame(buf, sequence, 0x0004, 0x0006);
  BufPutBE(buf, cookieHigh, 4);
  BufPutBE(buf, cookieLow, 4);
  BufPutBE(buf, 0x0001, 2);  // message channel
  BufPutNumberText8(buf, uin);
  const std::uint16_t block = builder::BeginTLV(buf, 0x0002);
  BufPutTLVInt(buf, 0x0501, 1, 0x01);  // required capabilities: text
  const std::uint16_t textTlv = builder::BeginTLV(buf, 0x0101);
  BufPutBE(buf, charset, 2);
  BufPutBE(buf, 0x0000, 2);  // charset subset
  // The text is cut where the empty TLV 6 that ends the frame still fits,
  // UCS-2 at a whole character.
  std::size_t room = builder::RoomAfter(buf, 4);
  if (charset == kCharsetUcs2) room &= ~std::size_t{1};
  BufPutText(buf, builder::Cut(text, room));
  builder::EndTLV(buf, textTlv);
  builder::EndTLV(buf, block);
  BufPutTLVInt(buf, 0x0006, 0, 0);  // store if the recipient is offline
  BufEndFLAP(buf);
}

void BuildRegistrationRequest(TPacketBuffer& buf, std::string_view password,
                              std::uint16_t& sequence) {
  // clang-format off
  static constexpr std::uint8_t kHead[] = {
      0x00, 0x00, 0x00, 0x00, 0x28, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x9E, 0x27, 0x00, 0x00, 0x9E, 0x27, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00};
  // clang-format on
  static constexpr std::uint8_t kTail[] = {0x9E, 0x27, 0x00, 0x00, 0x00, 0x00, 0x03, 0x02};
  builder::BeginSnacFrame(buf, sequence, 0x0017, 0x0004);
  const std::uint16_t block = builder::BeginTLV(buf, 0x0001);
  BufPutBytes(buf, kHead, sizeof kHead);
  // A password too long for the buffer is cut so the tail still fits
  // (3 = its length field and terminator).
  BufPutTextLEZ(buf, builder::Cut(password, builder::RoomAfter(buf, sizeof kTail + 3)));
  BufPutBytes(buf, kTail, sizeof kTail);
  builder::EndTLV(buf, block);
  BufEndFLAP(buf);
}

void BuildMetaRequest(TPacketBuffer& buf, std::uint32_t uin, std::uint16_t requestType,
                      std::uint16_t& metaSequence, std::uint16_t& sequence,
                      std::uint16_t dataLength, const void* data) {
  builder::BeginSnacFrame(buf, sequence, 0x0015, 0x0002, metaSequence == 2 ? 0x00010002 : 0);
  const std::uint16_t tlv = builder::BeginTLV(buf, 0x0001);
  const std::uint16_t block = buf.Cursor;
  BufPutLE(buf, 0, 2);  // length of the rest, set below
  BufPutLE(buf, uin, 4);
  BufPutLE(buf, requestType, 2);
  BufPutLE(buf, metaSequence, 2);
  if (dataLength > 0 && data != nullptr) BufPutBytes(buf, data, dataLength);  // cut at the limit
  const auto rest = static_cast<std::uint16_t>(buf.Cursor - block - 2);
  buf.Data[block] = static_cast<std::uint8_t>(rest);
  buf.Data[block + 1] = static_cast<std::uint8_t>(rest >> 8);
  builder::EndTLV(buf, tlv);
  BufEndFLAP(buf);
  ++metaSequence;
}

void BuildDeleteOfflineMessages(TPacketBuffer& buf, std::uint32_t uin, std::uint16_t& sequence,
                                std::uint16_t& metaSequence) {
  BuildMetaRequest(buf, uin, kMetaTypeDeleteOffline, metaSequence, sequence, 0, nullptr);
}

}  // namespace kestrava
