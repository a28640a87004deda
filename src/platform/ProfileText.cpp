// Parsing and editing the lines of a profile file.
#include "platform/ProfileText.h"

#include <cstdint>
#include <limits>

namespace kestrava::profile_detail {

namespace {

// Only spaces and tabs are blanks; an all-blank string gives an empty view.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// ASCII only, so bytes outside 'A' to 'Z', including those of 0x80 and above, compare as they are.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The name of a section header line ("[name]"), or nothing.
std::optional<std::string_view> SectionName(std::string_view text) {
  // The name runs to the first ']', or to the end of the line when there is none, and is trimmed:
  // "[ Main " gives "Main". "[]" is still a header, with an empty name.
  const std::string_view t = Trim(text);
  if (t.empty() || t.front() != '[') return std::nullopt;
  std::string_view name = t.substr(1);
  const auto close = name.find(']');
  if (close != std::string_view::npos) name = name.substr(0, close);
  return Trim(name);
}

// Splits a "key=value" line; false for a line without '='.
bool SplitEntry(std::string_view text, std::string_view& key, std::string_view& value) {
  // The split is at the first '=', so a value may hold more: "a = b=c" gives key "a" and value
  // "b=c".
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(text.substr(0, eq));
  value = Trim(text.substr(eq + 1));
  return true;
}

bool IsBlank(std::string_view text) { return Trim(text).empty(); }

// Index of the first header line of `section`, or npos.
std::size_t FindSection(const std::vector<Line>& lines, std::string_view section) {
  // The first matching header wins; later headers with the same name are never found.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto name = SectionName(lines[i].text);
    if (name && SameName(*name, section)) return i;
  }
  return std::string::npos;
}

bool HasLineBreakOrZero(std::string_view s) {
  // The explicit length of 3 keeps the zero byte in the set; the bare literal would end before it.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

// Each line keeps its own ending, so JoinLines rebuilds the content byte for byte. For example,
// "a\r\nb" gives {"a","\r\n"} and {"b",""}. A final "\n" adds no empty line, and empty content
// gives no lines.
std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < content.size()) {
    const auto nl = content.find('\n', pos);
    const bool last = nl == std::string_view::npos;
    std::string_view text = content.substr(pos, last ? std::string_view::npos : nl - pos);
    std::string_view end = last ? "" : "\n";
    // A lone "\r" at the end of the last line becomes that line's ending.
    if (!text.empty() && text.back() == '\r') {
      text.remove_suffix(1);
      end = last ? "\r" : "\r\n";
    }
    lines.push_back(Line{std::string(text), std::string(end)});
    pos = last ? content.size() : nl + 1;
  }
  return lines;
}

std::string JoinLines(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& line : lines) {
    out += line.text;
    out += line.end;
  }
  return out;
}

std::optional<std::string> FindValue(const std::vector<Line>& lines, std::string_view section,
                                     std::string_view key) {
  // Trimmed like the names that SectionName and SplitEntry read from the file, so padded arguments
  // still match.
  const std::string_view wantedSection = Trim(section);
  const std::string_view wantedKey = Trim(key);
  const std::size_t start = FindSection(lines, wantedSection);
  if (start == std::string::npos) return std::nullopt;
  for (std::size_t i = start + 1; i < lines.size(); ++i) {
    // The section ends at the next header; only the first matching key in it counts.
    if (SectionName(lines[i].text)) break;
    std::string_view k, v;
    if (!SplitEntry(lines[i].text, k, v) || !SameName(k, wantedKey)) continue;
    // A value ends at an embedded zero byte.
    const auto zero = v.find('\0');
    if (zero != std::string_view::npos) v = Trim(v.substr(0, zero));
    // One matching pair is stripped after trimming: "'x'" gives x, while "\"x'" and a lone quote
    // stay as they are.
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\'')) {
      v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
  }
  return std::nullopt;
}

bool CanStore(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view s = Trim(section);
  const std::string_view k = Trim(key);
  if (s.empty() || k.empty()) return false;
  if (HasLineBreakOrZero(section) || HasLineBreakOrZero(key) || HasLineBreakOrZero(value)) {
    return false;
  }
  // "]" would end the header early; "=" would split the key; a key starting
  // with "[" would read as a section header.
  if (s.find(']') != std::string_view::npos) return false;
  // k is known to be non-empty here, so front() is valid.
  if (k.find('=') != std::string_view::npos || k.front() == '[') return false;
  return true;
}

void SetValue(std::vector<Line>& lines, std::string_view section, std::string_view key,
              std::string_view value) {
  const std::string_view s = Trim(section);
  const std::string_view k = Trim(key);
  std::string entry;
  entry.append(k).append("=").append(value);

  // An ending is given to a line that has none before text is added after it, so the new text
  // starts on its own line.
  auto endLine = [&lines](std::size_t i) {
    if (lines[i].end.empty()) lines[i].end = "\r\n";
  };

  const std::size_t start = FindSection(lines, s);
  if (start == std::string::npos) {
    // A section that is not found is appended after the last line of the file.
    if (!lines.empty()) endLine(lines.size() - 1);
    std::string header;
    header.append("[").append(s).append("]");
    lines.push_back({std::move(header), "\r\n"});
    lines.push_back({std::move(entry), "\r\n"});
    return;
  }
  // The entry goes after the section's last non-blank line, so blank lines before the next header
  // stay below it. With "[A]", "x=1", "", "[B]", the entry follows "x=1".
  std::size_t lastFilled = start;
  for (std::size_t i = start + 1; i < lines.size(); ++i) {
    if (SectionName(lines[i].text)) break;
    std::string_view lineKey, lineValue;
    if (SplitEntry(lines[i].text, lineKey, lineValue) && SameName(lineKey, k)) {
      // Only the text is replaced; the line keeps its original ending.
      lines[i].text = std::move(entry);
      return;
    }
    if (!IsBlank(lines[i].text)) lastFilled = i;
  }
  endLine(lastFilled);
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastFilled + 1),
               Line{std::move(entry), "\r\n"});
}

std::optional<int> ParseInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  bool hex = false;
  if (!text.empty() && text.front() == '$') {
    hex = true;
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    hex = true;
    text.remove_prefix(2);
  }
  // Catches input with no digits, such as "", "+", "$" or "0x".
  if (text.empty()) return std::nullopt;
  // Decimal allows 2^31 so that "-2147483648" fits; hex allows the full 32 bits.
  const std::uint64_t limit = hex ? 0xFFFFFFFFull : 0x80000000ull;
  std::uint64_t v = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    v = v * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so v stays far below 64-bit overflow.
    if (v > limit) return std::nullopt;
  }
  if (hex) {
    // All 32 bits, two's complement, then the sign.
    std::uint32_t bits = static_cast<std::uint32_t>(v);
    // Hex wraps through 32 bits: "0xFFFFFFFF" gives -1, and "-$1" gives 0xFFFFFFFF, which is also
    // -1.
    if (negative) bits = 0u - bits;
    return static_cast<int>(bits);
  }
  // A positive 2147483648 passed the limit check but does not fit in an int.
  if (!negative && v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  const auto signedValue = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
  return static_cast<int>(signedValue);
}

}  // namespace kestrava::profile_detail
