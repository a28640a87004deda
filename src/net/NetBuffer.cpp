// TNetBuffer: the chunk queue between a socket's owner and its thread.
#include <algorithm>
#include <cstring>

#include "net/ICQSock.h"

namespace kestrava {

void TNetBuffer::Clear() { chunks_.clear(); }

void TNetBuffer::AddData(const void* Data, std::uint32_t Len) {
  // Clamping keeps Len within uint16: 70,000 bytes store the first 65,535, and the rest is
  // dropped.
  const std::uint32_t stored = std::min(Len, MaxChunk);
  TNetChunk& chunk = chunks_.emplace_back();
  const auto* bytes = static_cast<const std::uint8_t*>(Data);
  // With Len 0 a chunk is still appended, with no bytes and Len 0.
  if (stored > 0) chunk.Data.assign(bytes, bytes + stored);
  chunk.Len = static_cast<std::uint16_t>(stored);
  chunk.Pos = 0;
}

std::uint32_t TNetBuffer::GetData(void* Dest) const {
  if (chunks_.empty()) return 0;
  const TNetChunk& first = chunks_.front();
  // A used-up front chunk gives 0 until DropFirst removes it; GetData never moves on to the next
  // chunk.
  if (first.Pos >= first.Len) return 0;
  const std::uint32_t count = static_cast<std::uint32_t>(first.Len - first.Pos);
  std::memcpy(Dest, first.Data.data() + first.Pos, count);
  return count;
}

bool TNetBuffer::Consume(std::uint16_t Count) {
  if (chunks_.empty()) return true;
  // The sum is formed in 32 bits so it cannot wrap: Pos 65,000 plus Count 1,000 with Len 65,535
  // stores 65,535 and returns true.
  TNetChunk& first = chunks_.front();
  // Never past Len: the invariant Pos <= Len holds whatever the caller asks.
  const std::uint32_t pos = std::min<std::uint32_t>(std::uint32_t{first.Pos} + Count, first.Len);
  first.Pos = static_cast<std::uint16_t>(pos);
  return first.Pos >= first.Len;
}

void TNetBuffer::DropFirst() {
  if (!chunks_.empty()) chunks_.pop_front();
}

std::uint32_t TNetBuffer::TotalSize() const {
  std::uint32_t total = 0;
  // Taken bytes still count, so this is the stored total rather than what is left to send.
  for (const TNetChunk& chunk : chunks_) total += chunk.Len;
  return total;
}

}  // namespace kestrava
