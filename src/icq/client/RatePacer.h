// TRatePacer: keeps the frames of one OSCAR connection within the server's
// rate classes. Every frame the link sends passes through it: a frame whose
// class level would fall below the alert level waits in the outgoing queue
// until a main-thread timer finds the level high enough, and every frame
// behind a waiting one waits too, whatever its class, so frames never
// overtake each other. SNACs on channel 2 are counted in the class that
// names their (family, subtype), everything else (login, keep-alives) and
// SNACs no class names in class 1. Without announced classes nothing waits.
//
// The queue is bounded: past kMaxQueued frames the oldest queued message
// (SNAC(04,06)) is dropped and reported; control frames are never dropped.
//
// Owner: TICQNet (one per link). Thread: the main thread only; the sink and
// the notice callback run there, the timer's ticks too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "icq/client/RateClasses.h"

namespace kestrava {

class MainThreadTimer;

class TRatePacer {
 public:
  using TSink = std::function<void(const std::uint8_t* Frame, std::size_t Length)>;
  using TNotice = std::function<void(const std::string& Text)>;

  static constexpr std::size_t kMaxQueued = 2000;

  explicit TRatePacer(TSink sink);
  ~TRatePacer();
  TRatePacer(const TRatePacer&) = delete;
  TRatePacer& operator=(const TRatePacer&) = delete;

  // Told when a queued message had to be dropped.
  TNotice OnNotice;

  // The classes of SNAC(01,07); their levels count from now.
  void SetClasses(TRateInfo info);
  // A class record of SNAC(01,0A): the class takes the new parameters and
  // current level (counted from now), and the queue moves on if it can.
  void ApplyChange(const TRateClass& changed);
  // Sends the frame now when nothing waits and its level allows it,
  // otherwise queues it.
  void Send(const std::uint8_t* frame, std::size_t length);
  // Sends the queued frames that the levels allow now, in order; arms the
  // timer for the first one that must wait.
  void Pump();
  // Sign-off or link failure: the classes are forgotten, the queue emptied.
  void Reset();

  std::size_t Queued() const { return queue_.size(); }
  bool HasClasses() const { return !info_.Classes.empty(); }
  // The class's current level (0 when there is no such class).
  std::uint32_t Level(std::uint16_t classId) const;
  const TRateInfo& Info() const { return info_; }

  // --- seams for tests and benchmarks (process-wide, main thread) ----------
  // Off: every frame goes straight out, as without classes.
  static void SetPacingForTesting(bool enabled);
  // A clock in level milliseconds and how many of them pass per real
  // millisecond (timer intervals are divided by it); empty: the tick count.
  static void SetClockForTesting(std::function<std::uint32_t()> clock, std::uint32_t ticksPerMs);

 private:
  struct Frame {
    std::vector<std::uint8_t> bytes;
    std::uint16_t classId = 0;
    bool isMessage = false;
  };
  struct ClassState {
    TRateClass cls;
    std::uint32_t last = 0;  // clock at the class's previous frame (or its announcement)
  };

  ClassState* Find(std::uint16_t id);
  Frame Classify(const std::uint8_t* frame, std::size_t length) const;
  void DropOldestMessage();
  void ArmTimer(std::uint32_t ticks);
  void StopTimer();
  static std::uint32_t Now();

  TSink sink_;
  TRateInfo info_;
  std::vector<ClassState> states_;
  std::deque<Frame> queue_;
  std::unique_ptr<MainThreadTimer> timer_;
  bool timerArmed_ = false;
  bool pumping_ = false;
  // Cleared when the pacer is destroyed, so a callback that destroys its
  // owner ends the pump.
  std::shared_ptr<bool> alive_;
};

}  // namespace kestrava
