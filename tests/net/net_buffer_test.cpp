// TNetBuffer: chunks kept apart and in order, the 65,535-byte cut, taking
// bytes from the front, and the size that still counts taken bytes.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "net/ICQSock.h"

namespace kestrava {
namespace {

std::string Take(TNetBuffer& buffer) {
  static std::array<std::uint8_t, TNetBuffer::MaxChunk> area;
  const std::uint32_t n = buffer.GetData(area.data());
  return std::string(reinterpret_cast<const char*>(area.data()), n);
}

TEST(NetBuffer, ChunksStayApartAndLeaveInOrder) {
  TNetBuffer buffer;
  const auto held = buffer.Hold();
  buffer.AddData("abc", 3);
  buffer.AddData("de", 2);
  EXPECT_EQ(buffer.ChunkCount(), 2u);
  EXPECT_EQ(buffer.TotalSize(), 5u);
  EXPECT_EQ(Take(buffer), "abc");
  EXPECT_EQ(Take(buffer), "abc") << "GetData removes nothing";
  EXPECT_FALSE(buffer.Consume(1));
  EXPECT_EQ(Take(buffer), "bc");
  EXPECT_TRUE(buffer.Consume(2));
  EXPECT_EQ(Take(buffer), "") << "a used-up chunk gives nothing until it is dropped";
  EXPECT_EQ(buffer.TotalSize(), 5u) << "taken bytes still count";
  buffer.DropFirst();
  EXPECT_EQ(Take(buffer), "de");
  EXPECT_EQ(buffer.TotalSize(), 2u);
  buffer.Clear();
  EXPECT_EQ(buffer.TotalSize(), 0u);
  EXPECT_EQ(Take(buffer), "");
  EXPECT_TRUE(buffer.Consume(7)) << "no chunk counts as used up";
  buffer.DropFirst();  // nothing to drop: no harm
}

TEST(NetBuffer, LongDataIsCutAtOneChunk) {
  TNetBuffer buffer;
  std::vector<std::uint8_t> data(70000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  const auto held = buffer.Hold();
  buffer.AddData(data.data(), static_cast<std::uint32_t>(data.size()));
  EXPECT_EQ(buffer.TotalSize(), 65535u);
  const std::string first = Take(buffer);
  ASSERT_EQ(first.size(), 65535u);
  EXPECT_EQ(static_cast<std::uint8_t>(first.back()), data[65534]);
  // Consuming more than is left never moves past the end.
  EXPECT_TRUE(buffer.Consume(65535));
  EXPECT_TRUE(buffer.Consume(100));
  EXPECT_EQ(Take(buffer), "");
}

}  // namespace
}  // namespace kestrava
