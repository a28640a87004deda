// Rate classes of an OSCAR session: the server's limits per class of SNACs,
// read from SNAC(01,07) (rate information) and SNAC(01,0A) (rate change), and
// the arithmetic of a class's level.
//
// A class's level moves with every frame sent in it:
//   new level = ((window - 1) * old level + ms since the class's last frame) / window,
// capped at the maximum level. A server drops a frame that takes the level
// below the limit level and closes the session below the disconnect level;
// the client therefore keeps every class at or above its alert level.
//
// Plain data and pure functions; no owner, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace kestrava {

struct TRateClass {
  std::uint16_t Id = 0;
  std::uint32_t WindowSize = 0;
  std::uint32_t ClearLevel = 0;
  std::uint32_t AlertLevel = 0;
  std::uint32_t LimitLevel = 0;
  std::uint32_t DisconnectLevel = 0;
  std::uint32_t CurrentLevel = 0;
  std::uint32_t MaxLevel = 0;
  // Newer servers only: the last-time field and the state byte.
  bool HasLastTime = false;
  std::uint32_t LastTime = 0;
  std::uint8_t State = 0;
};

// The classes and, per (family, subtype), the class it belongs to. A SNAC
// that no class names belongs to class 1.
struct TRateInfo {
  std::vector<TRateClass> Classes;
  std::map<std::uint32_t, std::uint16_t> Members;  // family << 16 | subtype -> class id

  static constexpr std::uint16_t kDefaultClass = 1;
  std::uint16_t ClassOf(std::uint16_t family, std::uint16_t subType) const;
};

// Bytes of one class record without and with the last-time field and the
// state byte.
inline constexpr std::size_t kRateClassShortSize = 30;
inline constexpr std::size_t kRateClassLongSize = 35;

// Reads the body of SNAC(01,07) (the bytes after the 10-byte SNAC header):
// a class count, the class records in either layout, then per class its id,
// a pair count and the (family, subtype) pairs. The layout is the one under
// which the whole body reads consistently. False (and `out` empty) when no
// layout fits.
bool ParseRateInfo(const std::uint8_t* body, std::size_t length, TRateInfo& out);

// Reads the body of SNAC(01,0A): the notice code (1 changed, 2 warning,
// 3 limited, 4 clear) followed by one or more class records in either
// layout. False when no whole record follows the code.
bool ParseRateChange(const std::uint8_t* body, std::size_t length, std::uint16_t& code,
                     std::vector<TRateClass>& classes);

// The level a frame sent `elapsedMs` after the class's previous frame
// leaves, capped at the class's maximum.
std::uint32_t NextRateLevel(const TRateClass& cls, std::uint32_t elapsedMs);

// Milliseconds since the class's previous frame at which a frame leaves the
// level at `target` or above.
std::uint32_t ElapsedNeededFor(const TRateClass& cls, std::uint32_t target);

}  // namespace kestrava
