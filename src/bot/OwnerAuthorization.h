// OwnerAuthorization: the bot's side of authorization with its owner. On
// servers where every account must authorize whoever wants to watch its
// presence, the bot only learns the owner's presence (and with it the
// owner's direct-connection data) once the owner has authorized it. So:
//   - after each sign-on, while the owner's presence has not been reported,
//     the owner is announced to the server once more (the first
//     announcement, sent before the client was ready, may have been dropped
//     without a word), so that a refusal becomes visible;
//   - when the server refuses to report the owner, the owner is asked for
//     authorization, at most once a day per owner (remembered in the INI
//     file, so across restarts);
//   - when the owner grants it, the owner is announced again (once for a
//     burst of grants: servers deliver a grant twice);
//   - when the owner asks the bot for authorization, it is granted (once for
//     a burst of requests). Requests and grants of anyone else are ignored
//     without a reply or a log line.
// Each step that happens is logged in one line.
//
// Owner: the bot (TZERoriBot). Thread: the main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "settings/SettingsStore.h"

namespace kestrava {

class OwnerAuthorization {
 public:
  // What it does; the bot binds these to its ICQ client and its log.
  struct Actions {
    std::function<void(std::uint32_t owner)> announceOwner;  // SNAC(03,04) once more
    // Asks the owner for authorization (the reason in the owner's language is
    // the bot's to choose).
    std::function<void(std::uint32_t owner)> requestAuthorization;
    std::function<void(std::uint32_t owner)> grantAuthorization;
    std::function<void(const std::string& line)> log;
  };
  // Wall-clock seconds (the daily limit must survive restarts) and a
  // monotonic millisecond clock (bursts); empty ones use the system's.
  struct Clocks {
    std::function<std::int64_t()> unixSeconds;
    std::function<std::uint64_t()> monotonicMs;
  };

  static constexpr std::int64_t kAskIntervalSeconds = 24 * 60 * 60;
  // Requests or grants of the owner this close together are one burst.
  static constexpr std::uint64_t kBurstMs = 60'000;
  // Where the last request is remembered: "<owner UIN> <Unix seconds>".
  static constexpr std::string_view kIniSection = "Control";
  static constexpr std::string_view kIniKey = "OwnerAuthAsked";

  void SetActions(Actions actions) { actions_ = std::move(actions); }
  // The INI file the last request is remembered in.
  void SetIni(std::function<SettingsStore()> ini) { ini_ = std::move(ini); }
  void SetClocksForTesting(Clocks clocks) { clocks_ = std::move(clocks); }

  // --- events; UIN 0 stands for no one and is ignored ---
  // A login starts for `owner`: what the last session learnt is forgotten.
  void LoginStarting(std::uint32_t owner);
  // The login completed (the client told the server it is ready).
  void SignedOn();
  // The server reported a contact's presence.
  void ContactOnline(std::uint32_t uin);
  // The server refused to report a contact's presence.
  void BuddyRefused(std::uint32_t uin);
  // A contact granted the bot authorization / asks the bot for it.
  void GrantReceived(std::uint32_t uin);
  void RequestReceived(std::uint32_t uin);
  // Someone else became the owner.
  void OwnerChanged(std::uint32_t owner);

  bool OwnerVisible() const { return ownerVisible_; }

 private:
  std::int64_t NowSeconds() const;
  std::uint64_t NowMs() const;
  // Whether `last` (none: never) lies at least a burst before now.
  bool BurstOver(const std::optional<std::uint64_t>& last) const;
  // Whether the owner was asked less than a day ago (by the INI file).
  bool AskedRecently() const;
  void RememberAsked();
  void Log(const std::string& line) const;
  std::string OwnerText() const;

  Actions actions_;
  std::function<SettingsStore()> ini_;
  Clocks clocks_;
  std::uint32_t owner_ = 0;
  // The owner's presence was reported in this session.
  bool ownerVisible_ = false;
  // Monotonic times of the last handled refusal, grant and request of the
  // current owner.
  std::optional<std::uint64_t> lastRefusal_;
  std::optional<std::uint64_t> lastGrant_;
  std::optional<std::uint64_t> lastRequest_;
};

}  // namespace kestrava
