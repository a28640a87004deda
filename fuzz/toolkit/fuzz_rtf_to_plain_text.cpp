// libFuzzer target: rich text to plain text over arbitrary bytes. Half of the
// inputs get the rich-text prefix so the reader itself is exercised.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "toolkit/Conversions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) input.insert(0, "{\\rtf1 ");
  const std::string output = kestrava::RtfToPlainText(input);
  // Every output byte stands for at least one input byte.
  if (output.size() > input.size()) std::abort();
  // Anything that is not rich text comes back unchanged.
  if (!std::string_view(input).starts_with("{\\rtf") && output != input) std::abort();
  return 0;
}
