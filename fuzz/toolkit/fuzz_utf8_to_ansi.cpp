// libFuzzer target: UTF-8 to Windows-1251 over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzTarget.h"
#include "toolkit/Conversions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string output = kestrava::Utf8ToAnsi(input);
  // A sequence never yields more bytes than it has.
  if (output.size() > input.size()) std::abort();
  return 0;
}
