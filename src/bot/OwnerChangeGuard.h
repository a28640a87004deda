// OwnerChangeGuard: the throttle on owner-change passwords. Anyone may send
// "PASS=<password>", so guesses are limited: after three failed tries, from
// any sender, further tries are ignored, without being compared, for a lock
// window of one minute; every further failure doubles the window, up to one
// hour. A success, or a whole window without any try after a lock has ended
// (or, before the first lock, a whole minute), starts afresh. The
// comparison takes the same time wherever the texts differ.
//
// Owner: the plug-in object. Thread: the main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kestrava {

class OwnerChangeGuard {
 public:
  static constexpr int kFreeTries = 3;
  static constexpr std::uint64_t kFirstLockMs = 60'000;
  static constexpr std::uint64_t kLongestLockMs = 3'600'000;

  enum class Verdict {
    Accepted,  // the password matched; the guard starts afresh
    Refused,   // compared and wrong
    Locked,    // ignored without comparing: a lock window is running
  };
  struct Outcome {
    Verdict verdict = Verdict::Refused;
    // Refused: the first failure since the guard started afresh or since the
    // last lock ended (the owner is told of these only).
    bool firstOfWindow = false;
    // Refused: this failure started a lock of this many milliseconds (else 0).
    std::uint64_t lockMs = 0;
  };

  // `clockMs`: a monotonic millisecond clock; empty uses the steady clock.
  explicit OwnerChangeGuard(std::function<std::uint64_t()> clockMs = {});

  // One try of `guess` against `password` (an empty password never matches).
  Outcome Try(std::string_view guess, std::string_view password);

  // For tests.
  void SetClockForTesting(std::function<std::uint64_t()> clockMs);
  int FailuresForTesting() const { return failures_; }

  // Equal texts, compared in a time that depends on their lengths only.
  static bool SameText(std::string_view a, std::string_view b);

 private:
  std::uint64_t Now() const;
  void Reset();

  std::function<std::uint64_t()> clock_;
  int failures_ = 0;               // failures since the guard last started afresh
  bool windowNoticed_ = false;     // a failure was reported since the last reset or lock end
  std::uint64_t lockedUntil_ = 0;  // ms; no lock when not above now
  std::uint64_t lockMs_ = 0;       // length of the last lock
  std::uint64_t lastTry_ = 0;      // ms of the last try, compared or ignored
};

}  // namespace kestrava
