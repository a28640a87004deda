/*
 * Checks every kCheckIntervalMs how long the server has been silent: Start and Heard reset the
 * silence clock, a silence of kSilenceBeforeProbeMs sends one probe, and kAnswerTimeMs more of
 * silence stops the watch and passes the silent seconds to giveUp.
 */
#include "icq/client/SilenceWatch.h"

#include "platform/Clock.h"

namespace kestrava {

TSilenceWatch::TSilenceWatch(std::function<void()> probe,
                             std::function<void(std::uint32_t seconds)> giveUp)
    : probe_(std::move(probe)), giveUp_(std::move(giveUp)) {
  timer_.SetEnabled(false);
  timer_.SetInterval(kCheckIntervalMs);
  timer_.SetOnTimer([this] { Check(); });
}

void TSilenceWatch::Start() {
  lastHeard_ = TickCount();
  probing_ = false;
  timer_.SetEnabled(true);
}

void TSilenceWatch::Stop() {
  timer_.SetEnabled(false);
  probing_ = false;
}

void TSilenceWatch::Heard() {
  lastHeard_ = TickCount();
  probing_ = false;
}

void TSilenceWatch::Check() {
  // Only a running watch checks, so a direct Check call after Stop does nothing.
  if (!timer_.Enabled()) return;
  const std::uint32_t now = TickCount();
  if (probing_) {
    if (now - probeSentAt_ < kAnswerTimeMs) return;
    Stop();
    giveUp_((now - lastHeard_) / 1000);  // may destroy the link: nothing follows
    return;
  }
  if (now - lastHeard_ < kSilenceBeforeProbeMs) return;
  probing_ = true;
  probeSentAt_ = now;
  probe_();
}

}  // namespace kestrava
