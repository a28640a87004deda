// TICQNet: reassembly of the received byte stream into FLAP frames.
#include <cstring>

#include "icq/client/ICQNet.h"
#include "toolkit/ICQLang.h"

namespace kestrava {

void TICQNet::StreamBroken(int code) {
  // The stream can no longer be framed: ignore every further byte until the
  // next Open, so a rejected header can never make the area overflow.
  broken_ = true;
  if (OnLinkError) OnLinkError(this, ERR_PROTOCOL, ErrorText(ErrorLanguage, code));
  ReleaseSockets();
  // The connection is gone, so the owner must learn that it failed: without
  // this a session that was online would stay signed on with no socket, and
  // the bot, which logs in again only when it is not signed on, would never
  // come back.
  if (OnLinkFailed) OnLinkFailed(this);
}

void TICQNet::ReceiveBytes(const std::uint8_t* data, std::size_t count) {
  const std::uint32_t generation = mainGeneration_;
  std::size_t i = 0;
  while (i < count) {
    if (broken_) return;
    // Copy as much of the current frame as this chunk holds: the header
    // first, then the data it announces. Byte by byte in effect, in bulk.
    std::size_t want;
    if (!headerParsed_) {
      want = kFlapHeaderSize - received_;
    } else {
      want = kFlapHeaderSize + header_.Length - received_;
    }
    std::size_t take = want < count - i ? want : count - i;
    std::memcpy(area_ + received_, data + i, take);
    received_ = static_cast<std::uint16_t>(received_ + take);
    i += take;

    if (!headerParsed_) {
      if (received_ < kFlapHeaderSize) return;
      headerParsed_ = true;
      header_.Marker = area_[0];
      header_.Channel = area_[1];
      header_.Seq = static_cast<std::uint16_t>(area_[2] << 8 | area_[3]);
      header_.Length = static_cast<std::uint16_t>(area_[4] << 8 | area_[5]);
      if (header_.Length > kMaxFrameData) {
        StreamBroken(1);
        return;
      }
    }
    if (received_ < kFlapHeaderSize + header_.Length) continue;

    // A whole frame.
    if (header_.Marker != 0x2A) {
      StreamBroken(3);
      return;
    }
    const TFlapHeader header = header_;
    const std::uint32_t size = received_;
    received_ = 0;
    headerParsed_ = false;
    if (OnFrameDump) OnFrameDump(this, area_, true, size);
    if (mainGeneration_ != generation) return;
    if (OnFrameReceived) OnFrameReceived(header, area_ + kFlapHeaderSize);
    // A callback that released or replaced the main socket ends this chunk.
    if (mainGeneration_ != generation) return;
  }
}

}  // namespace kestrava
