// The owner-change throttle; see OwnerChangeGuard.h.
#include "bot/OwnerChangeGuard.h"

#include <algorithm>
#include <chrono>

namespace kestrava {

OwnerChangeGuard::OwnerChangeGuard(std::function<std::uint64_t()> clockMs)
    : clock_(std::move(clockMs)) {}

void OwnerChangeGuard::SetClockForTesting(std::function<std::uint64_t()> clockMs) {
  clock_ = std::move(clockMs);
}

std::uint64_t OwnerChangeGuard::Now() const {
  if (clock_) return clock_();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

void OwnerChangeGuard::Reset() {
  failures_ = 0;
  windowNoticed_ = false;
  lockedUntil_ = 0;
  lockMs_ = 0;
}

bool OwnerChangeGuard::SameText(std::string_view a, std::string_view b) {
  // Every byte of the longer text is visited; a difference anywhere, or in
  // the lengths, sets a bit, and no branch depends on the bytes.
  const std::size_t n = std::max(a.size(), b.size());
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
    const unsigned y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
    diff |= x ^ y;
  }
  return diff == 0;
}

OwnerChangeGuard::Outcome OwnerChangeGuard::Try(std::string_view guess, std::string_view password) {
  const std::uint64_t now = Now();
  Outcome out;
  if (now < lockedUntil_) {
    lastTry_ = now;
    out.verdict = Verdict::Locked;
    return out;
  }
  if (lockedUntil_ != 0 && lastTry_ < lockedUntil_) {
    // The first try after a lock ended: a new window of failures begins.
    windowNoticed_ = false;
  }
  // Quiet for a whole window (a minute before any lock) after the last try
  // or the end of the last lock: start afresh.
  const std::uint64_t quietFrom = std::max(lastTry_, lockedUntil_);
  const std::uint64_t window = lockMs_ == 0 ? kFirstLockMs : lockMs_;
  if (failures_ > 0 && now - quietFrom >= window) Reset();
  lastTry_ = now;

  if (!password.empty() && SameText(guess, password)) {
    Reset();
    out.verdict = Verdict::Accepted;
    return out;
  }
  ++failures_;
  out.verdict = Verdict::Refused;
  out.firstOfWindow = !windowNoticed_;
  windowNoticed_ = true;
  if (failures_ >= kFreeTries) {
    const int doublings = std::min(failures_ - kFreeTries, 6);
    lockMs_ = std::min(kFirstLockMs << doublings, kLongestLockMs);
    lockedUntil_ = now + lockMs_;
    out.lockMs = lockMs_;
  }
  return out;
}

}  // namespace kestrava
