// Authorization with the owner; see OwnerAuthorization.h.
#include "bot/OwnerAuthorization.h"

#include <chrono>

#include "toolkit/PacketBuffer.h"

namespace kestrava {

std::int64_t OwnerAuthorization::NowSeconds() const {
  if (clocks_.unixSeconds) return clocks_.unixSeconds();
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::uint64_t OwnerAuthorization::NowMs() const {
  if (clocks_.monotonicMs) return clocks_.monotonicMs();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

bool OwnerAuthorization::BurstOver(const std::optional<std::uint64_t>& last) const {
  return !last || NowMs() - *last >= kBurstMs;
}

void OwnerAuthorization::Log(const std::string& line) const {
  if (actions_.log) actions_.log("Authorization - " + line);
}

std::string OwnerAuthorization::OwnerText() const { return "owner UIN:" + std::to_string(owner_); }

bool OwnerAuthorization::AskedRecently() const {
  if (!ini_) return false;
  const std::string record = ini_().Profile().ReadString(kIniSection, kIniKey, std::string_view());
  const std::size_t blank = record.find(' ');
  if (blank == std::string::npos) return false;
  if (TextToNumber(record.substr(0, blank)) != owner_) return false;
  const std::int64_t asked = TextToNumber64(record.substr(blank + 1));
  const std::int64_t since = NowSeconds() - asked;
  // A clock set back by more than a day does not hold the next request off.
  return since < kAskIntervalSeconds && since > -kAskIntervalSeconds;
}

void OwnerAuthorization::RememberAsked() {
  if (!ini_) return;
  const std::string record = std::to_string(owner_) + " " + std::to_string(NowSeconds());
  if (!ini_().Profile().WriteString(kIniSection, kIniKey, record))
    Log("the time of the request could not be saved; it may be asked again before a day has passed");
}

void OwnerAuthorization::LoginStarting(std::uint32_t owner) {
  if (owner != owner_) OwnerChanged(owner);
  ownerVisible_ = false;
}

void OwnerAuthorization::SignedOn() {
  if (owner_ == 0 || ownerVisible_) return;
  if (actions_.announceOwner) actions_.announceOwner(owner_);
}

void OwnerAuthorization::ContactOnline(std::uint32_t uin) {
  if (uin != 0 && uin == owner_) ownerVisible_ = true;
}

void OwnerAuthorization::BuddyRefused(std::uint32_t uin) {
  if (uin == 0 || uin != owner_ || !BurstOver(lastRefusal_)) return;
  lastRefusal_ = NowMs();
  ownerVisible_ = false;
  if (AskedRecently()) {
    Log("the server does not report the presence of " + OwnerText() +
        " until the owner authorizes the bot; asked less than a day ago, not asking again yet");
    return;
  }
  Log("the server does not report the presence of " + OwnerText() +
      " until the owner authorizes the bot");
  if (actions_.requestAuthorization) actions_.requestAuthorization(owner_);
  RememberAsked();
  Log("asked " + OwnerText() + " for authorization");
}

void OwnerAuthorization::GrantReceived(std::uint32_t uin) {
  if (uin == 0 || uin != owner_ || !BurstOver(lastGrant_)) return;
  lastGrant_ = NowMs();
  Log(OwnerText() + " granted the bot authorization");
  if (!ownerVisible_ && actions_.announceOwner) actions_.announceOwner(owner_);
}

void OwnerAuthorization::RequestReceived(std::uint32_t uin) {
  if (uin == 0 || uin != owner_ || !BurstOver(lastRequest_)) return;
  lastRequest_ = NowMs();
  if (actions_.grantAuthorization) actions_.grantAuthorization(owner_);
  Log("the bot granted " + OwnerText() + " authorization");
}

void OwnerAuthorization::OwnerChanged(std::uint32_t owner) {
  owner_ = owner;
  ownerVisible_ = false;
  lastRefusal_.reset();
  lastGrant_.reset();
  lastRequest_.reset();
}

}  // namespace kestrava
