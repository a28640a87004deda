// TSilenceWatch: notices a dead server connection where the operating system
// cannot (its probes watch an idle connection, but data that is never
// acknowledged waits out many minutes of retransmissions there). After a
// long silence it asks for a request the server must answer to be sent;
// when nothing at all arrives within the answer time after that, it gives
// the link up. A link that keeps bringing frames is never asked anything.
//
// Owner: TICQClient, which runs it while signed on on such systems. Thread:
// the main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "icq/client/MyTimer.h"

namespace kestrava {

class TSilenceWatch {
 public:
  // Silence before the request is sent, and the time the answer may take.
  // Together well under a minute, and shorter than the system's own probes
  // take to give an idle connection up, so this watch decides first.
  static constexpr std::uint32_t kSilenceBeforeProbeMs = 35000;
  static constexpr std::uint32_t kAnswerTimeMs = 15000;
  static constexpr std::uint32_t kCheckIntervalMs = 5000;

  // `probe` sends the request; `giveUp` gets the seconds of silence.
  TSilenceWatch(std::function<void()> probe, std::function<void(std::uint32_t seconds)> giveUp);
  TSilenceWatch(const TSilenceWatch&) = delete;
  TSilenceWatch& operator=(const TSilenceWatch&) = delete;

  // Starts watching from now; Stop ends it (both any number of times).
  void Start();
  void Stop();
  bool Running() const { return timer_.Enabled(); }
  // Something arrived from the server.
  void Heard();
  // One check, as the timer makes it (public for tests).
  void Check();

 private:
  std::function<void()> probe_;
  std::function<void(std::uint32_t)> giveUp_;
  std::uint32_t lastHeard_ = 0;
  std::uint32_t probeSentAt_ = 0;
  bool probing_ = false;
  TMyTimer timer_;
};

}  // namespace kestrava
