// TICQClient: the server-stored contact list and its notices (family 0x13)
// and the results of a new-UIN registration (family 0x17).
#include "icq/client/ClientInternal.h"
#include "toolkit/Conversions.h"

namespace kestrava {

namespace {
std::string Cut255(std::string s) {
  if (s.size() > 255) s.resize(255);
  return s;
}

// The item name of a contact as its UIN: decimal digits only and within 32
// bits, 0 for anything else (a hexadecimal, signed or mixed name is not a UIN).
std::uint32_t DecimalUin(const std::string& name) {
  if (name.empty() || name.size() > 10) return 0;
  std::uint64_t value = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(value);
}

// Steps over the block after the header of an authorization notice: by its
// length when the SNAC's flags announce it, otherwise as its length word and
// one TLV, whose type it returns (0 in the flagged form).
template <typename Reader>
std::uint16_t SkipNoticeBlock(Reader& r, bool extraBlock) {
  if (extraBlock) {
    r.Skip(r.Be16());
    return 0;
  }
  r.Skip(2);
  std::uint16_t type = 0;
  BufSkipTLV(r.b, type);
  return type;
}
}  // namespace

void TICQClient::HandleServerList(FrameReader& r) {
  std::uint16_t type = 0;
  BufSkipTLV(r.b, type);
  if (type != 0x0006) return;
  r.Skip(4);
  std::uint32_t count = r.Be16();
  if (count == 0) return;

  std::vector<TServerListEntry> list;
  for (; count > 0; --count) {
    const std::string itemName = Cut255(r.Text16());
    TServerListEntry e;
    e.GroupId = static_cast<std::uint16_t>(r.Be16());
    e.ItemId = static_cast<std::uint16_t>(r.Be16());
    e.ItemType = static_cast<std::uint16_t>(r.Be16());
    // Signed, so TLV lengths that overshoot the item's data end the loop
    // instead of wrapping the count around.
    std::int32_t dataLength = static_cast<std::int32_t>(r.Be16());
    std::string nick;
    while (dataLength > 0) {
      const std::uint32_t tlvType = r.Be16();
      const std::uint32_t tlvLength = r.Be16();
      switch (tlvType) {
        case 0x0131: nick = Utf8ToAnsi(r.Bytes(static_cast<std::int32_t>(tlvLength))); break;
        case 0x013A:
          e.SecondText = Cut255(Utf8ToAnsi(r.Bytes(static_cast<std::int32_t>(tlvLength))));
          break;
        case 0x0066:
          e.Authorized = false;
          r.Skip(tlvLength);
          break;
        default: r.Skip(tlvLength); break;
      }
      dataLength -= static_cast<std::int32_t>(tlvLength) + 4;
    }
    switch (e.ItemType) {
      case 1:  // group
        e.Number = e.GroupId;
        e.Name = Cut255(Utf8ToAnsi(itemName));
        break;
      case 0:
      case 2:
      case 3:
      case 14:
        e.Number = DecimalUin(itemName);
        e.Name = Cut255(nick);
        break;
      default: continue;  // other item types are dropped
    }
    list.push_back(std::move(e));
  }
  if (r.overrun) return;
  if (OnServerListRecv) OnServerListRecv(this, std::move(list));
}

void TICQClient::HandleSSLChange(FrameReader& r) {
  r.Skip(2);
  std::uint16_t type = 0;
  BufSkipTLV(r.b, type);
  std::uint16_t code = static_cast<std::uint16_t>(r.Be16());
  if (code != 0x0000 && code != 0x0002 && code != 0x0003 && code != 0x000E) code = 0x000A;
  if (r.overrun) return;
  if (OnSSLChangeResponse) OnSSLChangeResponse(this, code);
}

void TICQClient::HandleAuthRequestSnac(FrameReader& r, bool extraBlock) {
  // The block after the header, by its length when the flags announce it;
  // otherwise the 8 bytes of the one a server usually sends.
  r.Skip(extraBlock ? r.Be16() : 8);
  const std::string uin = r.Text8();
  const std::string reason = Utf8ToAnsi(r.Text16());
  if (r.overrun) return;
  if (OnAuthRequest) OnAuthRequest(this, uin, reason);
}

void TICQClient::HandleAuthResponseSnac(FrameReader& r, bool extraBlock) {
  SkipNoticeBlock(r, extraBlock);
  const std::string uin = r.Text8();
  const bool granted = r.Be8() == 1;
  const std::string reason = r.Text16();
  if (r.overrun) return;
  if (OnAuthResponse) OnAuthResponse(this, uin, granted, reason);
}

void TICQClient::HandleAddedYou(FrameReader& r, bool extraBlock) {
  // The unflagged form counts only with a TLV 0x0001.
  if (SkipNoticeBlock(r, extraBlock) != 0x0001 && !extraBlock) return;
  const std::string uin = r.Text8();
  if (r.overrun) return;
  if (OnAddedYou) OnAddedYou(this, uin);
}

void TICQClient::HandleRegistration(FrameReader& r, bool refused) {
  if (refused) {
    if (OnNewUINRefused) OnNewUINRefused(this);
    return;
  }
  if (r.Be16() != 1) return;
  r.Skip(44);
  const std::string uin = std::to_string(r.Le32());
  if (r.overrun) return;
  if (OnNewUINRegistered) OnNewUINRegistered(this, uin);
}

}  // namespace kestrava
