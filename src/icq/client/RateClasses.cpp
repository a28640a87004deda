// Reading the rate classes of SNAC(01,07) and SNAC(01,0A), and the level
// arithmetic.
#include "icq/client/RateClasses.h"

#include <algorithm>

namespace kestrava {

namespace {

std::uint32_t Be16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] << 8 | p[1]); }
std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

TRateClass ReadClass(const std::uint8_t* p, bool withLastTime) {
  TRateClass c;
  c.Id = static_cast<std::uint16_t>(Be16(p));
  c.WindowSize = Be32(p + 2);
  c.ClearLevel = Be32(p + 6);
  c.AlertLevel = Be32(p + 10);
  c.LimitLevel = Be32(p + 14);
  c.DisconnectLevel = Be32(p + 18);
  c.CurrentLevel = Be32(p + 22);
  c.MaxLevel = Be32(p + 26);
  if (withLastTime) {
    c.HasLastTime = true;
    c.LastTime = Be32(p + 30);
    c.State = p[34];
  }
  return c;
}

// Reads the body with one record size. `exact`: the member groups end
// exactly where the body ends (or, without groups, the records do).
bool TryLayout(const std::uint8_t* body, std::size_t length, std::size_t recordSize, TRateInfo& out,
               bool& exact) {
  exact = false;
  out = TRateInfo{};
  if (length < 2) return false;
  const std::size_t count = Be16(body);
  std::size_t pos = 2;
  if (count == 0 || count > (length - pos) / recordSize) return false;
  for (std::size_t i = 0; i < count; ++i, pos += recordSize)
    out.Classes.push_back(ReadClass(body + pos, recordSize == kRateClassLongSize));
  if (pos == length) {
    exact = true;  // classes without member groups
    return true;
  }
  // One member group per class: its id, a pair count, the pairs.
  for (std::size_t i = 0; i < count; ++i) {
    if (length - pos < 4) return false;
    const auto id = static_cast<std::uint16_t>(Be16(body + pos));
    const std::size_t pairs = Be16(body + pos + 2);
    pos += 4;
    const bool known = std::any_of(out.Classes.begin(), out.Classes.end(),
                                   [id](const TRateClass& c) { return c.Id == id; });
    if (!known || pairs > (length - pos) / 4) return false;
    for (std::size_t k = 0; k < pairs; ++k, pos += 4)
      out.Members.emplace(Be32(body + pos), id);  // the first naming of a pair counts
  }
  exact = pos == length;
  return true;
}

}  // namespace

std::uint16_t TRateInfo::ClassOf(std::uint16_t family, std::uint16_t subType) const {
  auto it = Members.find(static_cast<std::uint32_t>(family) << 16 | subType);
  return it == Members.end() ? kDefaultClass : it->second;
}

bool ParseRateInfo(const std::uint8_t* body, std::size_t length, TRateInfo& out) {
  TRateInfo longer, shorter;
  bool longExact = false, shortExact = false;
  const bool longOk = TryLayout(body, length, kRateClassLongSize, longer, longExact);
  const bool shortOk = TryLayout(body, length, kRateClassShortSize, shorter, shortExact);
  // A layout that reads the body to its end wins; then one whose groups at
  // least name the announced classes (trailing bytes of a newer server).
  if (longOk && longExact) out = std::move(longer);
  else if (shortOk && shortExact) out = std::move(shorter);
  else if (longOk) out = std::move(longer);
  else if (shortOk) out = std::move(shorter);
  else {
    out = TRateInfo{};
    return false;
  }
  return true;
}

bool ParseRateChange(const std::uint8_t* body, std::size_t length, std::uint16_t& code,
                     std::vector<TRateClass>& classes) {
  classes.clear();
  if (length < 2 + kRateClassShortSize) return false;
  code = static_cast<std::uint16_t>(Be16(body));
  const std::size_t rest = length - 2;
  // Records with the last-time field when the rest divides into them.
  const std::size_t size =
      rest % kRateClassLongSize == 0 ? kRateClassLongSize : kRateClassShortSize;
  for (std::size_t pos = 2; length - pos >= size; pos += size)
    classes.push_back(ReadClass(body + pos, size == kRateClassLongSize));
  return !classes.empty();
}

std::uint32_t NextRateLevel(const TRateClass& cls, std::uint32_t elapsedMs) {
  const std::uint64_t window = cls.WindowSize == 0 ? 1 : cls.WindowSize;
  const std::uint64_t level = ((window - 1) * cls.CurrentLevel + elapsedMs) / window;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(level, cls.MaxLevel));
}

std::uint32_t ElapsedNeededFor(const TRateClass& cls, std::uint32_t target) {
  const std::uint64_t window = cls.WindowSize == 0 ? 1 : cls.WindowSize;
  const std::uint64_t need = window * target;
  const std::uint64_t have = (window - 1) * cls.CurrentLevel;
  if (have >= need) return 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(need - have, 0xFFFFFFFFu));
}

}  // namespace kestrava
