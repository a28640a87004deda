// Sizes, durations, percentages and the six-line list reply.
#include <gtest/gtest.h>

#include "bot/DownloadFormat.h"
#include "platform/CodePage.h"

namespace kestrava {
namespace {

// Only the whole part is split into groups of three by blanks; the first point becomes a comma and
// the rest is kept as given, so '1.2.3' gives '1,2.3'.
TEST(DownloadFormat, FormatSizeGroupsTheWholePartAndKeepsTheFraction) {
  const std::pair<const char*, const char*> cases[] = {{"1234567", "1 234 567"},
                                                       {"999", "999"},
                                                       {"1000", "1 000"},
                                                       {"1234.5", "1 234,5"},
                                                       {"", ""},
                                                       {"12345678901234", "12 345 678 901 234"},
                                                       {".5", ",5"},
                                                       {"1.2.3", "1,2.3"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(FormatSize(in), out) << in;
}

// Seconds are never padded, and hours and minutes print as '00' only when zero, so 3600 gives
// 1:00:0; hours don't wrap at 24 (90061 is 25 h 1 min 1 s), and a negative count stays whole in
// the seconds field.
TEST(DownloadFormat, FormatDurationPadsOnlyEmptyHoursAndMinutes) {
  const std::pair<const char*, const char*> cases[] = {
      {"3725", "1:2:5"},    {"65", "00:1:5"},         {"45", "00:00:45"},       {"3600", "1:00:0"},
      {"-1", "00:00:-1"},   {"", "00:00:0"},          {"-3700", "00:00:-3700"}, {"90061", "25:1:1"},
      {" 60abc", "00:1:0"}, {"4294967297", "00:00:1"}};  // read as a signed 32-bit value
  for (const auto& [in, out] : cases) EXPECT_EQ(FormatDuration(in), out) << in;
}

// Half-way cases go to the even percent: 1/200 is 0.5 and gives 0, 3/200 gives 2, 5/200 (2.5)
// gives 2, 7/200 (3.5) gives 4; values beyond 32 bits and results above 100 or below zero come out
// exactly.
TEST(DownloadFormat, PercentRoundsHalvesToEvenInTheFull64BitRange) {
  struct Case {
    std::int64_t downloaded, total, percent;
  };
  const Case cases[] = {{524288, 1048576, 50},
                        {1, 200, 0},
                        {3, 200, 2},
                        {5, 200, 2},
                        {7, 200, 4},
                        {1, 3, 33},
                        {2, 3, 67},
                        {300, 200, 150},
                        {int64_t{3} << 31, int64_t{1} << 33, 75},   // 6 GiB of 8 GiB
                        {int64_t{1} << 32, int64_t{1} << 32, 100},  // 4 GiB: zero in 32 bits
                        {INT64_MAX / 2, INT64_MAX, 50},
                        {-1, 4, -25},
                        {-3, 4, -75}};
  for (const Case& c : cases)
    EXPECT_EQ(RoundedPercent(c.downloaded, c.total), c.percent) << c.downloaded << "/" << c.total;
}

// Leading blanks are skipped, reading stops at the first non-digit, '$' and '0x' mark hexadecimal,
// and INT64_MAX is 9223372036854775807, so the trailing 9 is left unread.
TEST(DownloadFormat, TextToNumber64ReadsLenientlyAndStopsBeforeOverflow) {
  EXPECT_EQ(TextToNumber64(" 12abc"), 12);
  EXPECT_EQ(TextToNumber64("abc"), 0);
  EXPECT_EQ(TextToNumber64("-7"), -7);
  EXPECT_EQ(TextToNumber64("$1F"), 31);
  EXPECT_EQ(TextToNumber64("0x10"), 16);
  EXPECT_EQ(TextToNumber64("4294967296"), int64_t{1} << 32);
  EXPECT_EQ(TextToNumber64("92233720368547758079"), INT64_MAX);  // the last digit would overflow
}

TEST(DownloadFormat, ListReplyHasSixCrEndedLines) {
  // The fields are the status, the address, the size, the downloaded bytes, and the elapsed and
  // remaining seconds: 524288 of 1048576 gives 50%, 65 s gives 00:1:5 and 3725 s gives 1:2:5.
  DownloadInfo info{AnsiText("Качается"), "http://h/f.iso", "1048576", "524288", "65", "3725"};
  EXPECT_EQ(FormatListReply("17", info, Language::Russian),
            AnsiText("ID= 17\rСтатус Качается\rUrl http://h/f.iso\rSize  50% from 1 048 576\r"
                     "Time 00:1:5\rTimeLeft 1:2:5\r"));
  // A size of zero, empty or not a number prints 'unknown', in the English reply as well.
  for (const char* unknown : {"0", "", "abc"}) {
    info.Size = unknown;
    EXPECT_NE(FormatListReply("1", info, Language::English).find("\rSize  unknown\r"),
              std::string::npos)
        << unknown;
  }
}

}  // namespace
}  // namespace kestrava
