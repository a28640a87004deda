// Internal to the platform layer: the text of a profile (INI) file as lines,
// with lookup and in-place update. No file access here.
//
// Thread: any; plain values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::profile_detail {

struct Line {
  std::string text;  // without its line end
  std::string end;   // "\r\n", "\n" or "" (last line without one)
};

std::vector<Line> SplitLines(std::string_view content);
std::string JoinLines(const std::vector<Line>& lines);

// The trimmed value of the first `key` in the first `section` (both compared
// without regard to ASCII case), one pair of surrounding quotes removed and
// cut at a zero byte; nothing when there is no such key.
std::optional<std::string> FindValue(const std::vector<Line>& lines, std::string_view section,
                                     std::string_view key);

// True when section, key and value can be stored as one "key=value" line
// that reads back the same key in the same section.
bool CanStore(std::string_view section, std::string_view key, std::string_view value);

// Sets `key` in `section` to `value`: the first matching key line is
// replaced; otherwise a line is added after the section's last non-blank
// line, or the section is appended at the end. New lines end in CR LF.
// Requires CanStore.
void SetValue(std::vector<Line>& lines, std::string_view section, std::string_view key,
              std::string_view value);

// Profile integers: decimal with an optional sign, or hex after "$" or
// "0x"; hex covers all 32 bits (so "$FFFFFFFF" is -1).
std::optional<int> ParseInteger(std::string_view text);

}  // namespace kestrava::profile_detail
