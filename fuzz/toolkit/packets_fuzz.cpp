// Fuzzes the packet buffer: arbitrary received bytes, arbitrary cursor
// positions and an arbitrary sequence of readers, writers and peer-packet
// unscrambling. Nothing may read or write outside the buffer, and no reader
// or writer may move a cursor that lay inside the buffer past its end.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzTarget.h"
#include "toolkit/DcCrypt.h"
#include "toolkit/PacketBuffer.h"

namespace {

// Aborting turns a broken rule into a crash that libFuzzer records and keeps the input for.
void Require(bool condition) {
  if (!condition) std::abort();
}

// Runs one operation picked by the next input byte, then checks the rules. Any text read must fit
// in the buffer. A cursor that was inside the buffer before the operation must still be inside
// after it.
void RunOne(kestrava::TPacketBuffer& buf, FuzzedDataProvider& in) {
  using namespace kestrava;
  // Recorded before the operation, since cases 10 and 11 may leave the cursor past the end; from
  // there no cursor check applies.
  const bool inside = buf.Cursor <= PacketBufferSize;
  std::string text;
  std::uint16_t type = 0;
  switch (in.ConsumeIntegralInRange<int>(0, 19)) {
    case 0: BufGetBE(buf, in.ConsumeIntegral<std::uint8_t>()); break;
    case 1: BufGetLE(buf, in.ConsumeIntegral<std::uint8_t>()); break;
    case 2: text = BufGetBytes(buf, in.ConsumeIntegral<std::int32_t>()); break;
    case 3: text = BufGetTLVText(buf, type); break;
    case 4: BufSkipTLV(buf, type); break;
    case 5: BufGetSNAC(buf); break;
    case 6: text = BufGetText8(buf); break;
    case 7: text = BufGetText16(buf); break;
    case 8: text = BufGetText32LE(buf); break;
    case 9: text = BufGetTextLEZ(buf); break;
    // Cases 10, 11, 18 and 19 return early, so the checks after the switch apply only to the
    // readers and writers.
    case 10: buf.Cursor = in.ConsumeIntegral<std::uint16_t>(); return;
    case 11: buf.Cursor = in.ConsumeIntegralInRange<std::uint16_t>(8000, 8200); return;
    case 12:
      BufPutBE(buf, in.ConsumeIntegral<std::uint32_t>(), in.ConsumeIntegral<std::uint8_t>());
      break;
    case 13:
      BufPutLE(buf, in.ConsumeIntegral<std::uint32_t>(), in.ConsumeIntegral<std::uint8_t>());
      break;
    case 14: BufPutText8(buf, in.ConsumeRandomLengthString(400)); break;
    case 15: BufPutTextLEZ(buf, in.ConsumeRandomLengthString(9000)); break;
    case 16:
      BufPutTLVText(buf, in.ConsumeIntegral<std::uint16_t>(), in.ConsumeRandomLengthString(9000));
      break;
    case 17:
      BufPutTLVInt(buf, 1, in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint32_t>());
      break;
    case 18: {
      // The size stays within 0..PacketBufferSize, so the unscrambling routines are only handed
      // ranges that lie inside Data.
      const auto size = in.ConsumeIntegralInRange<std::size_t>(0, PacketBufferSize);
      DcDecrypt(buf.Data, size, in.ConsumeIntegral<std::uint8_t>());
      return;
    }
    case 19: {
      const auto size = in.ConsumeIntegralInRange<std::size_t>(0, PacketBufferSize);
      DcEncrypt(buf.Data, size, 8, in.ConsumeIntegral<std::uint8_t>(),
                in.ConsumeIntegral<std::uint8_t>());
      return;
    }
  }
  Require(text.size() <= PacketBufferSize);
  if (inside) Require(buf.Cursor <= PacketBufferSize);
}

}  // namespace

// The first part of the input, up to 8192 bytes, stands for a received packet. The rest drives
// operations until it is used up. Each RunOne consumes at least one byte while any remain, so the
// loop ends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  kestrava::TPacketBuffer buf;
  const auto received =
      in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 8192));
  if (!received.empty()) std::memcpy(buf.Data, received.data(), received.size());
  while (in.remaining_bytes() > 0) RunOne(buf, in);
  return 0;
}
