// TICQClient: the frame handler. Chooses by FLAP channel, and for channel 2
// by SNAC family and subtype, the routine that reads the packet.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "icq/client/ClientInternal.h"
#include "toolkit/Builders.h"
#include "platform/Diagnostics.h"

namespace kestrava {

void TICQClient::InBuffer::Load(const std::uint8_t* data, std::uint16_t length) {
  if (length > PacketBufferSize) length = static_cast<std::uint16_t>(PacketBufferSize);
  std::memcpy(buf.Data, data, length);
  // Bytes the previous frame left past this one's end become zero again.
  if (dirty > length) std::memset(buf.Data + length, 0, dirty - length);
  dirty = length;
  buf.Cursor = 0;
}

namespace {
// Counts nested frame handling, also when a handler throws.
struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

// "truncated frame: channel 2, SNAC(0004,0007), 14 bytes".
void LogTruncatedFrame(std::uint8_t channel, const TPacketBuffer& b, std::uint16_t length) {
  char text[96];
  if (channel == 2 && length >= 4) {
    std::snprintf(
        text, sizeof text,
        "truncated frame: channel 2, SNAC(%02X%02X,%02X%02X), %u bytes, read past its end",
        b.Data[0], b.Data[1], b.Data[2], b.Data[3], static_cast<unsigned>(length));
  } else {
    std::snprintf(text, sizeof text, "truncated frame: channel %u, %u bytes, read past its end",
                  static_cast<unsigned>(channel), static_cast<unsigned>(length));
  }
  LogDiagnostic(text);
}
}  // namespace

void TICQClient::HandleFrame(const TFlapHeader& header, const std::uint8_t* data) {
  if (header.Channel == 1) {
    HandleChannel1(header.Length);
    return;
  }
  if (header.Channel != 2 && header.Channel != 4) return;  // 3 (error), 5 (keep-alive), others

  // A frame handled while another is still being handled (a handler that
  // pumps events) gets a buffer of its own, so the outer one stays intact.
  std::unique_ptr<InBuffer> nested;
  InBuffer* target = in_.get();
  if (frameDepth_ > 0) {
    nested = std::make_unique<InBuffer>();
    target = nested.get();
  }
  target->Load(data, header.Length);
  DepthGuard guard(frameDepth_);
  FrameReader r{target->buf,
                static_cast<std::uint16_t>(std::min<std::size_t>(header.Length, PacketBufferSize))};

  if (header.Channel == 2) {
    HandleSnac(r);
  } else if (signedOn_) {
    // The server ends the session; its content is not read.
    LinkFailed();
    link_.Close();
  } else {
    HandleAuthReply(r);
  }
  // Its fields past the end were read as zeros, and the handlers raised
  // nothing built from them; the frame itself is worth a line when a server
  // misbehaves.
  if (r.overrun) LogTruncatedFrame(header.Channel, r.b, r.length);
}

void TICQClient::HandleSnac(FrameReader& r) {
  if (r.length < SnacHeaderSize) r.overrun = true;
  const TSnacHeaderRec snac = BufGetSNAC(r.b);
  // Handlers read from the 11th byte on. The flag 0x8000 says a block
  // (BE16 length, TLVs) follows the header; the readers of the family-0x13
  // notices, which servers send with it, step over it by its length.
  r.Seek(SnacHeaderSize);
  const bool extraBlock = (snac.Flags & 0x8000) != 0;
  switch (static_cast<std::uint32_t>(snac.Family) << 16 | snac.SubType) {
    case 0x00010003: {  // families supported
      SendBuilt(BuildFamilyVersions, flapSeq_);
      break;
    }
    case 0x00010007: RateInfoReceived(r); break;
    case 0x0001000A: HandleRateChange(r); break;
    case 0x00010013: {  // message of the day
      SendBuilt(BuildRateRequest, flapSeq_);
      break;
    }
    case 0x0003000A: HandleBuddyRefused(r); break;
    case 0x0003000B: HandleOnline(r); break;
    case 0x0003000C: HandleOffline(r); break;
    case 0x00040007: HandleIncomingMessage(r); break;
    case 0x0004000B: HandlePeerAck(r); break;
    case 0x0004000C: HandleServerAck(r); break;
    case 0x00090003: CompleteLogin(); break;
    case 0x00130006: HandleServerList(r); break;
    case 0x0013000E: HandleSSLChange(r); break;
    case 0x00130015: HandleFutureAuthGranted(r); break;
    case 0x00130019: HandleAuthRequestSnac(r, extraBlock); break;
    case 0x0013001B: HandleAuthResponseSnac(r, extraBlock); break;
    case 0x0013001C: HandleAddedYou(r, extraBlock); break;
    case 0x00150003: HandleMetaReply(r); break;
    case 0x00170001: HandleRegistration(r, true); break;
    case 0x00170005: HandleRegistration(r, false); break;
    default: break;  // everything else is left unanswered
  }
}

}  // namespace kestrava
