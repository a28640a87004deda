// TICQClient: authorization between contacts. On servers where a contact
// must authorize whoever wants to watch its presence, the client asks for
// it and grants it with typed (channel-4) messages, learns of refusals from
// SNAC(03,0A), and of requests, grants and "you were added" notices from
// typed messages, offline messages and the server-stored list's notices.
#include <span>
#include <string_view>

#include "icq/client/ClientInternal.h"
#include "platform/Clock.h"
#include "toolkit/Builders.h"
#include "toolkit/Conversions.h"

namespace kestrava {

namespace {

// Message types of typed messages that belong to authorization.
constexpr std::uint8_t kTypeAuthRequest = 0x06;
constexpr std::uint8_t kTypeAuthDenied = 0x07;
constexpr std::uint8_t kTypeAuthGranted = 0x08;
constexpr std::uint8_t kTypeAddedYou = 0x0C;

constexpr char kFieldSeparator = '\xFE';
// A request's text: nick, first name, last name, e-mail, the flag, then
// the reason.
constexpr int kFieldsBeforeReason = 5;

// The reason of a request's text: what follows its fifth separator. Clients
// differ in the fields they put before it: with fewer separators it is what
// follows the last one (a widely used console client sends 0xFE "please"),
// without any the whole text.
std::string RequestReason(const std::string& text) {
  std::size_t at = 0;
  for (int i = 0; i < kFieldsBeforeReason; ++i) {
    const std::size_t next = text.find(kFieldSeparator, at);
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return text.substr(at);
}

}  // namespace

void TICQClient::AnnounceContact(const std::string& UIN) {
  if (!signedOn_) return;
  const std::uint32_t uin = TextToNumber(UIN);
  if (!OnContactList(uin)) return;
  const std::uint32_t one[] = {uin};
  SendBuilt(BuildAddBuddies, std::span<const std::uint32_t>(one), flapSeq_);
}

void TICQClient::SendAuthRequest(std::uint32_t ToUIN, const std::string& Reason) {
  if (!signedOn_) return;
  std::string text;
  for (int i = 0; i < kFieldsBeforeReason - 1; ++i) text += kFieldSeparator;
  text += '0';
  text += kFieldSeparator;
  text += Reason;
  SendBuilt(BuildTypedMessage, 0, RandomBelow(0xFFFFAA), flapSeq_, ToUIN, uin_, kTypeAuthRequest,
            std::uint8_t{0}, text);
}

void TICQClient::SendAuthGrant(std::uint32_t ToUIN) {
  if (!signedOn_) return;
  SendBuilt(BuildTypedMessage, 0, RandomBelow(0xFFFFAA), flapSeq_, ToUIN, uin_, kTypeAuthGranted,
            std::uint8_t{0}, std::string_view());
}

void TICQClient::HandleBuddyRefused(FrameReader& r) {
  // The refused contacts, each a byte-length UIN, to the end of the SNAC.
  while (r.Pos() < r.length) {
    const std::string uin = r.Text8();
    if (uin.empty() || r.overrun) break;
    if (OnBuddyRefused) OnBuddyRefused(this, uin);
  }
}

void TICQClient::HandleFutureAuthGranted(FrameReader& r) {
  const std::string uin = r.Text8();
  const std::string reason = Utf8ToAnsi(r.Text16());
  if (uin.empty() || r.overrun) return;
  if (OnAuthResponse) OnAuthResponse(this, uin, true, reason);
}

bool TICQClient::HandleAuthorizationMessage(std::uint32_t typeWord, const std::string& text,
                                            const std::string& uin) {
  // The type is the low byte; senders differ in the flags byte above it.
  switch (static_cast<std::uint8_t>(typeWord & 0xFF)) {
    case kTypeAuthRequest:
      if (OnAuthRequest) OnAuthRequest(this, uin, RequestReason(text));
      return true;
    case kTypeAuthDenied:
      if (OnAuthResponse) OnAuthResponse(this, uin, false, text);
      return true;
    case kTypeAuthGranted:
      if (OnAuthResponse) OnAuthResponse(this, uin, true, text);
      return true;
    case kTypeAddedYou:
      if (OnAddedYou) OnAddedYou(this, uin);
      return true;
    default: return false;
  }
}

}  // namespace kestrava
