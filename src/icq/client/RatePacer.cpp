// TRatePacer: level accounting per class and the ordered outgoing queue.
#include "icq/client/RatePacer.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/MainThread.h"

namespace kestrava {

namespace {

// Test seams shared by every pacer in the process; with no test clock, Now reads the tick count
// and g_ticksPerMs stays 1.
bool g_pacing = true;
std::function<std::uint32_t()> g_clock;
std::uint32_t g_ticksPerMs = 1;

constexpr std::uint16_t kMessageFamily = 0x0004;
constexpr std::uint16_t kMessageSend = 0x0006;

}  // namespace

void TRatePacer::SetPacingForTesting(bool enabled) { g_pacing = enabled; }

void TRatePacer::SetClockForTesting(std::function<std::uint32_t()> clock,
                                    std::uint32_t ticksPerMs) {
  g_clock = std::move(clock);
  // A zero rate would divide by zero in ArmTimer, and the tick count's rate is taken as 1.
  g_ticksPerMs = ticksPerMs == 0 ? 1 : ticksPerMs;
  if (!g_clock) g_ticksPerMs = 1;
}

std::uint32_t TRatePacer::Now() { return g_clock ? g_clock() : TickCount(); }

TRatePacer::TRatePacer(TSink sink)
    : sink_(std::move(sink)),
      timer_(std::make_unique<MainThreadTimer>()),
      alive_(std::make_shared<bool>(true)) {
  timer_->SetEnabled(false);
  // The timer is stopped before pumping, so each arming fires once; Pump re-arms it if the front
  // frame still has to wait.
  timer_->SetOnTimer([this] {
    StopTimer();
    Pump();
  });
}

TRatePacer::~TRatePacer() {
  *alive_ = false;
  // Without the callback a later tick cannot reach the destroyed pacer; alive_ turned false ends a
  // Pump still running lower in the stack.
  timer_->SetOnTimer(nullptr);
  timer_->SetEnabled(false);
}

TRatePacer::ClassState* TRatePacer::Find(std::uint16_t id) {
  for (ClassState& s : states_)
    if (s.cls.Id == id) return &s;
  return nullptr;
}

std::uint32_t TRatePacer::Level(std::uint16_t classId) const {
  for (const ClassState& s : states_)
    if (s.cls.Id == classId) return s.cls.CurrentLevel;
  return 0;
}

void TRatePacer::SetClasses(TRateInfo info) {
  info_ = std::move(info);
  states_.clear();
  const std::uint32_t now = Now();
  for (const TRateClass& c : info_.Classes) {
    if (Find(c.Id) != nullptr) continue;  // a repeated id keeps its first record
    ClassState s;
    s.cls = c;
    s.cls.CurrentLevel = std::min(c.CurrentLevel, c.MaxLevel);
    s.last = now;
    states_.push_back(s);
  }
  // Frames queued before the classes came are counted in them now.
  for (Frame& f : queue_) {
    if (f.bytes.size() >= 16 && f.bytes[1] == 2) {
      f.classId = info_.ClassOf(static_cast<std::uint16_t>(f.bytes[6] << 8 | f.bytes[7]),
                                static_cast<std::uint16_t>(f.bytes[8] << 8 | f.bytes[9]));
    }
  }
  Pump();
}

void TRatePacer::ApplyChange(const TRateClass& changed) {
  ClassState* s = Find(changed.Id);
  if (s == nullptr) return;
  s->cls = changed;
  s->cls.CurrentLevel = std::min(changed.CurrentLevel, changed.MaxLevel);
  s->last = Now();
  // The armed interval came from the old parameters; Pump recomputes it or sends at once.
  StopTimer();
  Pump();
}

TRatePacer::Frame TRatePacer::Classify(const std::uint8_t* frame, std::size_t length) const {
  Frame f;
  f.bytes.assign(frame, frame + length);
  f.classId = TRateInfo::kDefaultClass;
  // A SNAC: FLAP header (6 bytes), then family and subtype.
  if (length >= 16 && frame[1] == 2) {
    const auto family = static_cast<std::uint16_t>(frame[6] << 8 | frame[7]);
    const auto subType = static_cast<std::uint16_t>(frame[8] << 8 | frame[9]);
    f.classId = info_.ClassOf(family, subType);
    f.isMessage = family == kMessageFamily && subType == kMessageSend;
  }
  return f;
}

void TRatePacer::Send(const std::uint8_t* frame, std::size_t length) {
  // The shortcut holds only with an empty queue; otherwise this frame would overtake waiting ones.
  if (queue_.empty() && (!g_pacing || states_.empty())) {
    if (sink_) sink_(frame, length);
    return;
  }
  queue_.push_back(Classify(frame, length));
  if (queue_.size() > kMaxQueued) DropOldestMessage();
  // With the timer armed the front frame is known to wait, so pumping now would only re-arm it.
  if (!timerArmed_) Pump();
}

void TRatePacer::DropOldestMessage() {
  auto it = std::find_if(queue_.begin(), queue_.end(), [](const Frame& f) { return f.isMessage; });
  if (it == queue_.end()) return;  // control frames only: none is given up
  queue_.erase(it);
  if (OnNotice)
    OnNotice("Outgoing queue full (" + std::to_string(kMaxQueued) +
             " frames) - oldest queued message dropped");
}

void TRatePacer::Pump() {
  if (pumping_) return;  // a frame sent from inside the sink joins the queue
  pumping_ = true;
  const std::weak_ptr<bool> alive = alive_;
  while (!queue_.empty()) {
    // A frame whose class is not among the announced ones, or any frame with pacing off, goes out
    // without level accounting.
    ClassState* s = g_pacing ? Find(queue_.front().classId) : nullptr;
    const std::uint32_t now = Now();
    if (s != nullptr) {
      const std::uint32_t elapsed = now - s->last;
      const std::uint32_t next = NextRateLevel(s->cls, elapsed);
      // A class whose alert level exceeds its maximum waits for the maximum instead, which the
      // capped level can reach.
      const std::uint32_t target = std::min(s->cls.AlertLevel, s->cls.MaxLevel);
      // Example by the header's formula: window 10, level 4000, alert 4500 and 100 ms elapsed give
      // (9*4000+100)/10 = 3610, below target, so the frame waits for 10*4500 - 9*4000 = 9000 ms
      // less the 100 already passed.
      if (next < target) {
        const std::uint32_t need = ElapsedNeededFor(s->cls, target);
        // At least one tick, so a rounding gap still arms the timer.
        ArmTimer(need > elapsed ? need - elapsed : 1);
        break;
      }
      s->cls.CurrentLevel = next;
      s->last = now;
    }
    Frame f = std::move(queue_.front());
    queue_.pop_front();
    if (sink_) sink_(f.bytes.data(), f.bytes.size());
    if (alive.expired()) return;  // the sink's callbacks destroyed the owner
  }
  pumping_ = false;
}

void TRatePacer::ArmTimer(std::uint32_t ticks) {
  // Rounded up to whole milliseconds, plus one so the level has surely come.
  const std::uint32_t ms = ticks / g_ticksPerMs + 1;
  timer_->SetInterval(ms);
  timer_->SetEnabled(true);
  timerArmed_ = true;
}

void TRatePacer::StopTimer() {
  timer_->SetEnabled(false);
  timerArmed_ = false;
}

// The sink, OnNotice and the test seams stay; with no classes and an empty queue, Send again
// passes frames straight out.
void TRatePacer::Reset() {
  StopTimer();
  queue_.clear();
  states_.clear();
  info_ = TRateInfo{};
}

}  // namespace kestrava
