// Frames of the sign-on on FLAP channel 1, and the keep-alive on channel 5.
#include <string>

#include "toolkit/BuilderSupport.h"
#include "toolkit/Builders.h"

namespace kestrava {
namespace {

constexpr std::uint32_t kSignOnVersion = 0x00000001;

// Bytes of the login packet after the password TLV: client id text, six
// version TLVs, language and country.
constexpr std::size_t kLoginTail = (4 + ClientIdText.size()) + 5 * (4 + 2) + (4 + 4) + 2 * (4 + 2);

}  // namespace

void BuildLoginPacket(TPacketBuffer& buf, std::uint32_t uin, std::string_view password,
                      std::uint16_t& sequence) {
  BufBeginFLAP(buf, 1, sequence);
  BufPutBE(buf, kSignOnVersion, 4);
  BufPutTLVText(buf, 0x0001, Int64ToText(uin));
  // A password too long for the buffer is cut so the fields after it fit.
  const std::string roasted =
      RoastPassword(builder::Cut(password, builder::RoomAfter(buf, 4 + kLoginTail)));
  BufPutTLVText(buf, 0x0002, roasted);
  BufPutTLVText(buf, 0x0003, ClientIdText);
  BufPutTLVInt(buf, 0x0016, 2, 0x010A);      // client id number 266
  BufPutTLVInt(buf, 0x0017, 2, 0x0005);      // major version
  BufPutTLVInt(buf, 0x0018, 2, 0x0025);      // minor version
  BufPutTLVInt(buf, 0x0019, 2, 0x0001);      // lesser version
  BufPutTLVInt(buf, 0x001A, 2, 0x0E90);      // build 3728
  BufPutTLVInt(buf, 0x0014, 4, 0x00000055);  // distribution number
  BufPutTLVText(buf, 0x000F, "en");
  BufPutTLVText(buf, 0x000E, "us");
  BufEndFLAP(buf);
}

void BuildCookiePacket(TPacketBuffer& buf, std::string_view cookie, std::uint16_t& sequence) {
  BufBeginFLAP(buf, 1, sequence);
  BufPutBE(buf, kSignOnVersion, 4);
  BufPutTLVText(buf, 0x0006, cookie);
  BufEndFLAP(buf);
}

void BuildHello(TPacketBuffer& buf, std::uint16_t& sequence) {
  BufBeginFLAP(buf, 1, sequence);
  BufPutBE(buf, kSignOnVersion, 4);
  BufEndFLAP(buf);
}

void BuildEmptySignOn(TPacketBuffer& buf, std::uint16_t& sequence) {
  BufBeginFLAP(buf, 1, sequence);
  BufEndFLAP(buf);
}

void BuildKeepAlive(TPacketBuffer& buf, std::uint16_t& sequence) {
  BufBeginFLAP(buf, 5, sequence);
  BufEndFLAP(buf);
}

}  // namespace kestrava
