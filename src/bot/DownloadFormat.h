// Formatting of the bot's download replies: sizes with digit groups,
// durations as h:m:s, the rounded percentage and the six-line list reply.
// Sizes are read with the toolkit's lenient 64-bit reader, TextToNumber64.
//
// Thread: any; pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/Language.h"
#include "toolkit/PacketBuffer.h"

namespace kestrava {

// One download as the host describes it; all 8-bit texts as received.
struct DownloadInfo {
  std::string StateText;
  std::string Url;
  std::string Size;
  std::string DownloadedSize;
  std::string Time;
  std::string TimeLeft;
};

// "1234567" -> "1 234 567", "1234.5" -> "1 234,5".
std::string FormatSize(std::string_view text);
// Seconds as "h:m:s" with "00:" for empty hours or minutes: 3725 -> "1:2:5",
// 65 -> "00:1:5", 45 -> "00:00:45".
std::string FormatDuration(std::string_view text);
// downloaded * 100 / total rounded to the nearest whole number, a half to
// the even neighbour. `total` must not be 0.
std::int64_t RoundedPercent(std::int64_t downloaded, std::int64_t total);
// The six CR-ended lines of one list reply, the state's line in `language`
// (info.StateText is already in it).
std::string FormatListReply(std::string_view identifier, const DownloadInfo& info,
                            Language language);

// Lower-cases the letters A-Z only.
std::string LowerAscii(std::string_view text);

}  // namespace kestrava
