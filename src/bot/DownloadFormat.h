// Formatting of the bot's download replies: sizes with digit groups,
// durations as h:m:s, the rounded percentage and the six-line list reply,
// plus the lenient 64-bit number reader that sizes need.
//
// Thread: any; pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// The signed 64-bit value that lenient number reading accumulates (leading
// blanks, optional sign, "$"/"0x" hex, digits up to the first other character
// or until the next digit would leave the 64-bit range); 0 without digits.
// TextToNumber of the toolkit gives the low 32 bits of the same value.
std::int64_t TextToNumber64(std::string_view text);

// "1234567" -> "1 234 567", "1234.5" -> "1 234,5".
std::string FormatSize(std::string_view text);
// Seconds as "h:m:s" with "00:" for empty hours or minutes: 3725 -> "1:2:5",
// 65 -> "00:1:5", 45 -> "00:00:45".
std::string FormatDuration(std::string_view text);
// downloaded * 100 / total rounded to the nearest whole number, a half to
// the even neighbour. `total` must not be 0.
std::int64_t RoundedPercent(std::int64_t downloaded, std::int64_t total);
// The six CR-ended lines of one list reply.
std::string FormatListReply(std::string_view identifier, const DownloadInfo& info);

// Lower-cases the letters A-Z only.
std::string LowerAscii(std::string_view text);

}  // namespace kestrava
