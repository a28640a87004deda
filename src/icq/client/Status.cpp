// TICQClient: own status changes, keep-alive, and the presence reports of
// contacts (SNAC(03,0B) online or changed, SNAC(03,0C) offline).
#include <algorithm>
#include <cstring>
#include <optional>

#include "icq/client/ClientInternal.h"
#include "toolkit/Builders.h"
#include "toolkit/Conversions.h"
#include "toolkit/ICQLang.h"

namespace kestrava {

namespace {

// Capability identifiers a contact may announce, and the bit each sets.
struct CapabilityBit {
  std::uint8_t bit;
  std::uint8_t id[16];
};
// clang-format off
constexpr CapabilityBit kCapabilityBits[] = {
    {0x01, {0x09, 0x46, 0x13, 0x44, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}},
    {0x02, {0x97, 0xB1, 0x27, 0x51, 0x24, 0x3C, 0x43, 0x34, 0xAD, 0x22, 0xD6, 0xAB, 0xF7, 0x3F, 0x14, 0x92}},
    {0x04, {0x09, 0x46, 0x13, 0x49, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}},
    {0x08, {0x2E, 0x7A, 0x64, 0x75, 0xFA, 0xDF, 0x4D, 0xC8, 0x88, 0x6F, 0xEA, 0x35, 0x95, 0xFD, 0xB6, 0xDF}},
    {0x10, {0x09, 0x46, 0x14, 0x49, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x55, 0x53, 0x54, 0x00, 0x00}},
};
// clang-format on

std::uint8_t CapabilityBits(const std::string& caps) {
  std::uint8_t bits = 0;
  for (const auto& c : kCapabilityBits) {
    const std::string_view id(reinterpret_cast<const char*>(c.id), sizeof c.id);
    if (caps.find(id) != std::string::npos) bits |= c.bit;
  }
  return bits;
}

bool IsIdleClass(std::uint32_t cls) { return cls == 0x0001 || cls == 0x0005; }

}  // namespace

void TICQClient::ChangeStatus(std::uint32_t Status) {
  if (!signedOn_) return;
  const std::uint32_t current = CanonicalStatus(status_);
  const std::uint32_t next = CanonicalStatus(Status);
  if (next == current) return;

  if (current == 0x0100 && next != 0x0100) {
    SendBuilt(BuildAddInvisible, invisibleList_, flapSeq_);
  } else if (next == 0x0100 && current != 0x0100) {
    SendBuilt(BuildAddVisible, visibleList_, flapSeq_);
  }
  if (IsIdleClass(next)) {
    SendBuilt(BuildSetIdle, true, flapSeq_);
  } else if (IsIdleClass(current)) {
    SendBuilt(BuildSetIdle, false, flapSeq_);
  }
  SendBuilt(BuildSetStatus, Status, flapSeq_);
  status_ = Status;
}

void TICQClient::KeepSessionAlive() {
  if (!signedOn_) return;
  SendBuilt(BuildKeepAlive, flapSeq_);
}

void TICQClient::HandleOnline(FrameReader& r) {
  const std::string uin = r.Text8();
  r.Skip(2);  // warning level
  std::uint32_t count = r.Be16();
  if (count == 0) return;

  std::uint32_t status = 0;
  TOnlineInfo info;
  std::uint8_t external[4] = {};
  std::uint8_t internal[4] = {};
  std::uint8_t dcType = 0;
  std::uint32_t dcCookie = 0;
  bool sawExternal = false;
  bool sawDcInfo = false;
  std::optional<bool> unicode;  // what the capability list says, when there is one
  auto readAddress = [&r](std::uint8_t out[4]) {
    const std::uint32_t v = r.Be32();
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
  };
  auto networkOrder = [](const std::uint8_t a[4]) {
    std::uint32_t v;
    std::memcpy(&v, a, 4);
    return v;
  };

  // Each TLV is read by its own length: what fits in it is taken, and the
  // next one is read from its end whatever the length (servers differ in
  // the lengths they send).
  for (; count > 0 && !r.overrun; --count) {
    const std::uint32_t type = r.Be16();
    const std::uint32_t length = r.Be16();
    const std::uint32_t end = r.Pos() + length;
    auto fits = [&r, end](std::uint32_t n) { return r.Pos() + n <= end; };
    switch (type) {
      case 0x0003:
        if (fits(4)) info.OnlineTime = UnixTimeToDateTime(static_cast<std::int64_t>(r.Be32()));
        break;
      case 0x0004:
        if (fits(2)) info.Idle = static_cast<std::uint16_t>(r.Be16());
        break;
      case 0x0006:
        if (fits(4)) status = r.Be32();
        break;
      case 0x000A:
        if (!fits(4)) break;
        readAddress(external);
        sawExternal = true;
        // Registered at once (the kind judged is the one read so far), but
        // only from a TLV that lies inside the frame.
        if (direct_ && !r.overrun && end <= r.length && OnContactList(TextToNumber(uin))) {
          if (dcType == 4 || dcType == 2) {
            direct_->AddOrUpdatePeer(TextToNumber(uin), dcCookie, networkOrder(external),
                                     networkOrder(internal), info.Port);
          } else {
            ReportErrorCode(ERR_WARNING, 8);
          }
        }
        break;
      case 0x000C: {
        // Internal address, port, kind, protocol version, cookie, 8 bytes,
        // two client versions, 6 bytes: 37 in all, taken in order up to the
        // first that does not fit.
        bool inside = true;
        auto next = [&](std::uint32_t n) { return inside = inside && fits(n); };
        if (next(4)) readAddress(internal);
        if (next(4)) info.Port = static_cast<std::uint16_t>(r.Be32() & 0xFFFF);
        if (next(1)) {
          dcType = static_cast<std::uint8_t>(r.Be8());
          sawDcInfo = true;
        }
        if (next(2)) info.ProtoVer = static_cast<std::uint8_t>(r.Be16() & 0xFF);
        if (next(4)) dcCookie = r.Le32();
        if (next(8 + 4)) {
          r.Skip(8);
          info.ICQVersion = r.Be32();
        }
        if (next(4)) info.MirandaVersion = r.Be32();
        break;
      }
      case 0x000D: {
        const std::string caps = r.Bytes(static_cast<std::int32_t>(end - r.Pos()));
        info.UserCaps = CapabilityBits(caps);
        unicode = HasUnicodeCapability(caps);
        break;
      }
      default: break;
    }
    if (r.Pos() < end) r.Skip(end - r.Pos());
  }
  // Nothing of a contact is taken from fields past the frame's end.
  if (r.overrun) return;
  // Servers in use today send the direct-connection block without an
  // external address: the internal one is then the peer's address.
  if (sawDcInfo && !sawExternal && direct_ && OnContactList(TextToNumber(uin)) &&
      (dcType == 4 || dcType == 2)) {
    direct_->AddOrUpdatePeer(TextToNumber(uin), dcCookie, networkOrder(internal),
                             networkOrder(internal), info.Port);
  }
  if (unicode) NoteCapabilities(TextToNumber(uin), *unicode);
  info.ExternalIP = DottedAddress(external);
  info.InternalIP = DottedAddress(internal);
  if (OnStatusChange) OnStatusChange(this, uin, status);
  if (OnOnlineInfo) OnOnlineInfo(this, uin, info);
}

void TICQClient::HandleOffline(FrameReader& r) {
  const std::string uin = r.Text8();
  if (r.overrun) return;
  if (OnUserOffline) OnUserOffline(this, uin);
}

}  // namespace kestrava
