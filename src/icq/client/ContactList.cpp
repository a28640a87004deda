// TICQClient: the client-side contact list while signed on. Contacts added
// or removed here are announced to the server at once (SNAC(03,04) and
// SNAC(03,05)), so its presence reports follow the list; the login sends the
// whole list (Login.cpp). Only contacts on the list are registered as
// direct-connection peers (Status.cpp).
#include <algorithm>
#include <span>
#include <string_view>

#include "icq/client/ClientInternal.h"
#include "toolkit/Builders.h"

namespace kestrava {

namespace {

// A list line as a UIN: decimal digits, blanks around them allowed.
bool ContactUin(std::string_view line, std::uint32_t& uin) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
    line.remove_suffix(1);
  if (line.empty() || line.size() > 10) return false;
  std::uint64_t v = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFu) return false;
  uin = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

bool TICQClient::OnContactList(std::uint32_t UIN) const {
  return std::any_of(contactList_.begin(), contactList_.end(), [UIN](const std::string& line) {
    std::uint32_t v = 0;
    return ContactUin(line, v) && v == UIN;
  });
}

void TICQClient::AddContact(const std::string& UIN) {
  std::uint32_t uin = 0;
  if (!ContactUin(UIN, uin) || OnContactList(uin)) return;
  contactList_.push_back(std::to_string(uin));
  if (!signedOn_) return;
  const std::uint32_t one[] = {uin};
  SendBuilt(BuildAddBuddies, std::span<const std::uint32_t>(one), flapSeq_);
}

void TICQClient::RemoveContact(const std::string& UIN) {
  std::uint32_t uin = 0;
  if (!ContactUin(UIN, uin)) return;
  const bool listed = OnContactList(uin);
  std::erase_if(contactList_, [uin](const std::string& line) {
    std::uint32_t v = 0;
    return ContactUin(line, v) && v == uin;
  });
  // No longer a contact, so no longer a peer: its direct connections end.
  if (direct_) direct_->RemovePeer(uin);
  if (!listed || !signedOn_) return;
  const std::uint32_t one[] = {uin};
  SendBuilt(BuildRemoveBuddies, std::span<const std::uint32_t>(one), flapSeq_);
}

}  // namespace kestrava
