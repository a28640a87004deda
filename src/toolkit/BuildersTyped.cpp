// The channel-4 (typed) message: the form in which authorization requests
// and grants travel between ICQ users.
#include "toolkit/BuilderSupport.h"
#include "toolkit/Builders.h"

namespace kestrava {

void BuildTypedMessage(TPacketBuffer& buf, std::uint32_t cookieHigh, std::uint32_t cookieLow,
                       std::uint16_t& sequence, std::uint32_t toUin, std::uint32_t fromUin,
                       std::uint8_t type, std::uint8_t flags, std::string_view text) {
  builder::BeginSnacFrame(buf, sequence, 0x0004, 0x0006);
  BufPutBE(buf, cookieHigh, 4);
  BufPutBE(buf, cookieLow, 4);
  BufPutBE(buf, 0x0004, 2);  // message channel
  BufPutNumberText8(buf, toUin);
  const std::uint16_t block = builder::BeginTLV(buf, 0x0005);
  BufPutLE(buf, fromUin, 4);
  BufPutLE(buf, type, 1);
  BufPutLE(buf, flags, 1);
  // The length always counts the closing zero, also for an empty text: a
  // block without it makes servers drop the session. The text is cut where
  // the zero and the empty TLV 6 that end the frame still fit.
  const std::string_view cut = builder::Cut(text, builder::RoomAfter(buf, 2 + 1 + 4));
  BufPutLE(buf, static_cast<std::uint32_t>(cut.size() + 1), 2);
  BufPutBytes(buf, cut.data(), cut.size());
  BufPutLE(buf, 0, 1);
  builder::EndTLV(buf, block);
  BufPutTLVInt(buf, 0x0006, 0, 0);  // store if the recipient is offline
  BufEndFLAP(buf);
}

}  // namespace kestrava
