// TICQClient: the server's rate classes. SNAC(01,07) hands them to the
// link's pacer, which from then on keeps every frame of the session within
// them; SNAC(01,0A) (changed, warning, limited, clear) updates a class.
#include "icq/client/ClientInternal.h"
#include "icq/client/RateClasses.h"

namespace kestrava {

namespace {

// The body after the SNAC header, as far as the frame goes.
std::size_t SnacBodyLength(std::uint16_t frameLength) {
  return frameLength > SnacHeaderSize ? frameLength - SnacHeaderSize : 0;
}

}  // namespace

void TICQClient::ReadRateClasses(FrameReader& r) {
  TRateInfo info;
  // An unreadable announcement leaves the session unpaced, as a server
  // without classes does.
  if (ParseRateInfo(r.b.Data + SnacHeaderSize, SnacBodyLength(r.length), info))
    link_.SetRateClasses(std::move(info));
}

void TICQClient::HandleRateChange(FrameReader& r) {
  std::uint16_t code = 0;
  std::vector<TRateClass> classes;
  if (!ParseRateChange(r.b.Data + SnacHeaderSize, SnacBodyLength(r.length), code, classes)) return;
  for (const TRateClass& c : classes) link_.ApplyRateChange(c);
}

}  // namespace kestrava
