// TICQClient: the login sequence: the login server's hello and
// authorisation reply, the redirect to the session server, the start-up
// exchange and the login completion.
#include <charconv>
#include <string_view>
#include <vector>

#include "icq/client/ClientInternal.h"
#include "toolkit/Builders.h"
#include "toolkit/Conversions.h"
#include "toolkit/ICQLang.h"
#include "net/ICQSock.h"
#include "platform/Clock.h"

namespace kestrava {

namespace {

// A decimal number of at most `max`, digits only (no sign, no blanks).
bool ParseDecimal(std::string_view text, std::uint32_t max, std::uint32_t& value) {
  if (text.empty()) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > max) return false;
  }
  value = static_cast<std::uint32_t>(v);
  return true;
}

// The error code for a login refused with TLV 0x0008, whose 16-bit value is
// the server's reason. A wrong number or password and an account that cannot
// log in (invalid, deleted, expired, suspended; servers answer an unknown
// number with 0x0008) are "Bad password", which waiting will not mend; too
// many connections or logins and rate limits are "Too often logins", after
// which the bot waits. A reason we do not know, or a value that is not 16 bits,
// keeps "Too often logins", so the bot waits rather than hammer the server.
int RefusalErrorCode(const std::string& value) {
  constexpr int kBadPassword = kErrorBadPassword;
  constexpr int kTooOften = kErrorTooOftenLogins;
  if (value.size() != 2) return kTooOften;
  const auto reason = static_cast<std::uint16_t>(static_cast<std::uint8_t>(value[0]) << 8 |
                                                 static_cast<std::uint8_t>(value[1]));
  switch (reason) {
    case 0x0001:
    case 0x0004:
    case 0x0005:  // wrong number or password
    case 0x0007:
    case 0x0008:
    case 0x0009:
    case 0x0011:  // invalid, deleted, expired, suspended
      return kBadPassword;
    case 0x0016:
    case 0x0017:
    case 0x0018:
    case 0x001D:  // too many connections or logins, rate limits
    default: return kTooOften;
  }
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

void TICQClient::HandleChannel1(std::uint16_t length) {
  if (length == 4) {
    const bool login = atLoginServer_;
    atLoginServer_ = false;
    if (login) SendBuilt(BuildLoginPacket, uin_, password_, flapSeq_);
    else SendBuilt(BuildCookiePacket, sessionCookie_, flapSeq_);
    return;
  }
  atLoginServer_ = false;
}

void TICQClient::HandleAuthReply(FrameReader& r) {
  auto malformed = [this] {
    ReportErrorCode(ERR_PROTOCOL, 5);
    LinkFailed();
    link_.Close();
  };

  std::uint32_t type = r.Be16();
  if (type == 0x008E) {
    r.Skip(r.Be16());
    type = r.Be16();
  }
  if (type != 0x0001) return malformed();
  r.Text16();  // our UIN

  type = r.Be16();
  if (type == 0x0004 || type == 0x0008) {
    // Refused; the server closes the connection. TLV 0x0004 (the error
    // address) means a bad password; TLV 0x0008 carries the reason.
    ReportErrorCode(ERR_LOGIN, type == 0x0004 ? kErrorBadPassword : RefusalErrorCode(r.Text16()));
    LinkFailed();
    return;
  }
  if (type != 0x0005) return malformed();
  const std::string address = r.Text16();

  type = r.Be16();
  sessionCookie_ = r.Text16();
  // A cookie or address cut short by the frame's end is no usable reply.
  if (type != 0x0006 || r.overrun) return malformed();

  // Good-bye to the login server: a channel-4 frame with no data.
  SendBuilt(
      [](TPacketBuffer& out, std::uint16_t& sequence) {
        BufBeginFLAP(out, 4, sequence);
        BufEndFLAP(out);
      },
      flapSeq_);
  // Closing turns the time-out off: it covers the login-server phase only.
  // This close is the login's own way on, not a failure.
  loggingIn_ = false;
  link_.Close();
  loggingIn_ = true;
  CopySettingsToLink();

  // "host:port" with a decimal port; anything else is a malformed reply.
  const std::size_t colon = address.find(':');
  std::uint32_t port = 0;
  if (colon == std::string::npos ||
      !ParseDecimal(std::string_view(address).substr(colon + 1), 65535, port) || port == 0) {
    ReportErrorCode(ERR_PROTOCOL, 5);
    LinkFailed();
    return;
  }
  link_.Settings.Server = address.substr(0, colon);
  link_.Settings.Port = static_cast<std::uint16_t>(port);
  link_.Open();
}

void TICQClient::RateInfoReceived(FrameReader& r) {
  ReadRateClasses(r);
  SendBuilt(BuildRateAck, flapSeq_);
  SendBuilt(BuildSetIcbmParams, flapSeq_);
  SendBuilt(BuildOwnInfoRequest, flapSeq_);
  SendBuilt(BuildLocationRightsRequest, flapSeq_);
  SendBuilt(BuildBuddyRightsRequest, flapSeq_);
  SendBuilt(BuildIcbmParamsRequest, flapSeq_);
  SendBuilt(BuildPrivacyRightsRequest, flapSeq_);
}

void TICQClient::CompleteLogin() {
  SendBuilt(BuildSetCapabilities, flapSeq_);

  // Lines that are not a decimal UIN are skipped.
  std::vector<std::uint32_t> buddies;
  for (const std::string& line : contactList_) {
    std::uint32_t uin = 0;
    if (ParseDecimal(Trim(line), 0xFFFFFFFFu, uin)) buddies.push_back(uin);
  }
  if (!buddies.empty()) SendBuilt(BuildAddBuddies, buddies, flapSeq_);

  const std::uint32_t cls = CanonicalStatus(status_);
  if (cls == 0x0100) SendBuilt(BuildAddVisible, visibleList_, flapSeq_);
  else SendBuilt(BuildAddInvisible, invisibleList_, flapSeq_);

  SendBuilt(BuildSetIdle, cls == 0x0001 || cls == 0x0005, flapSeq_);

  dcCookie_ = RandomBelow(0x7FFFFFFF);
  if (direct_) {
    direct_->SetOwnCookie(dcCookie_);
    const std::uint16_t port = connection_.Proxy.Type == P_NONE ? direct_->ListenPort() : 0;
    SendBuilt(BuildSetStatusFull, status_, LocalAddress(), flapSeq_, connection_.Proxy.Type,
              dcCookie_, port);
  } else {
    SendBuilt(BuildSetStatusFull, status_, 0, flapSeq_, connection_.Proxy.Type, 0, 0);
  }

  SendBuilt(BuildClientReady, flapSeq_);

  loggingIn_ = false;
  signedOn_ = true;
  timer_.SetEnabled(false);
  if (watchSilence_) silence_.Start();
  if (OnLogin) OnLogin(this);
}

}  // namespace kestrava
