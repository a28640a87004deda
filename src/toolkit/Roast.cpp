// Password roasting of the login packet.
#include <string>

#include "toolkit/Builders.h"

namespace kestrava {

const std::uint8_t RoastTable[16] = {0xF3, 0x26, 0x81, 0xC4, 0x39, 0x86, 0xDB, 0x92,
                                     0x71, 0xA3, 0xB9, 0xE6, 0x53, 0x7A, 0x95, 0x7C};

std::string RoastPassword(std::string_view password) {
  std::string roasted(password);
  for (std::size_t i = 0; i < roasted.size(); ++i) {
    // Past 16 characters the table starts again, as servers that accept
    // longer passwords expect.
    roasted[i] = static_cast<char>(static_cast<std::uint8_t>(roasted[i]) ^ RoastTable[i % 16]);
  }
  return roasted;
}

}  // namespace kestrava
