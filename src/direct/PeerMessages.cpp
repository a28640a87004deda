// Reading of peer message packets and the answers to them.
#include "direct/PeerMessages.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "toolkit/Conversions.h"
#include "toolkit/DcCrypt.h"
#include "toolkit/PeerPackets.h"

namespace kestrava {

namespace {

constexpr std::uint8_t kStartByte = 2;
constexpr std::uint16_t kTypePlain = 0x0001;
constexpr std::uint16_t kTypePlugin = 0x001A;
constexpr std::uint16_t kAwayRequestBits = 0x03E0;
// Frame bytes up to and including the message type (prefix 2, header 27).
constexpr std::uint32_t kMinMessageFrame = 2 + PeerMessageHeaderSize;

void Skip(TPacketBuffer& p, std::uint32_t n) {
  p.Cursor = static_cast<std::uint16_t>(std::min<std::uint32_t>(p.Cursor + n, PacketBufferSize));
}

// The reading of one packet: the record (a copy whose bytes past the packet
// are zero) and where the packet ends. Texts stop at that end: a length
// field that claims more than the packet holds yields what is there, never
// the padding behind it.
struct Reader {
  TPacketBuffer& p;
  std::uint32_t end;

  std::string Clip(std::uint32_t start, std::string text) const {
    const std::uint32_t room = end > start ? end - start : 0;
    if (text.size() > room) text.resize(room);
    return text;
  }
  // A little-endian 16-bit length that counts the terminating zero, the
  // text, the zero.
  std::string TextLEZ() {
    const std::uint32_t start = p.Cursor + 2u;
    return Clip(start, BufGetTextLEZ(p));
  }
  // A little-endian 32-bit length, then the text.
  std::string Text32LE() {
    const std::uint32_t start = p.Cursor + 4u;
    return Clip(start, BufGetText32LE(p));
  }
  std::string Bytes(std::uint32_t n) {
    const std::uint32_t start = p.Cursor;
    return Clip(start, BufGetBytes(p, static_cast<std::int32_t>(n)));
  }
};

void Acknowledge(const TPeerMessageSink& sink, std::uint32_t uin, std::uint16_t seq) {
  if (!sink.SendToPeer) return;
  TPacketBuffer ack;
  BuildPeerAck(ack, seq);
  sink.SendToPeer(uin, ack);
}

// Plug-in messages (type 0x1A). Every case but a file offer is acknowledged;
// the acknowledgement goes out before the event, since nothing may be
// touched after an event (its handler may end the session and the manager).
void HandlePluginMessage(const TPeerMessageSink& sink, Reader& r, std::uint32_t uin,
                         const std::string& uinText, std::uint16_t seq) {
  TPacketBuffer& p = r.p;
  Skip(p, 27);
  const std::string name = r.Text32LE();
  if (name == "Contacts") {
    Skip(p, 19);
    const std::string text = r.Text32LE();
    std::vector<std::string> list;
    ParseContactPairs(text, list);
    Acknowledge(sink, uin, seq);
    if (sink.ContactListRecv) sink.ContactListRecv(uinText, std::move(list));
  } else if (name.find("Web Page Address") != std::string::npos) {
    Skip(p, 19);
    const std::string text = r.Text32LE();
    const std::size_t fe = text.find('\xFE');
    const std::string description = text.substr(0, fe);
    const std::string url = fe == std::string::npos ? std::string() : text.substr(fe + 1);
    Acknowledge(sink, uin, seq);
    if (sink.URLRecv) sink.URLRecv(description, url, uinText);
  } else if (name == "Request For Contacts") {
    Skip(p, 19);
    const std::string reason = r.Text32LE();
    Acknowledge(sink, uin, seq);
    if (sink.ContactListRequest) sink.ContactListRequest(uinText, reason);
  } else if (name == "File") {
    Skip(p, 19);
    TPeerFileRequest rec;
    rec.UIN = uin;
    rec.Seq = seq;
    rec.Description = r.Text32LE();
    rec.Port = static_cast<std::uint16_t>(BufGetBE(p, 2));
    Skip(p, 2);
    const std::uint32_t n = BufGetLE(p, 2);
    if (n > 0) {
      rec.FileName = r.Bytes(n - 1);
      Skip(p, 1);
    }
    rec.FileSize = BufGetLE(p, 4);
    if (sink.FTRequest) sink.FTRequest(rec);
  } else {
    Acknowledge(sink, uin, seq);
  }
}

}  // namespace

void HandlePeerPacket(const TPeerMessageSink& sink, std::uint32_t UIN, TPacketBuffer& Packet,
                      std::uint32_t Length) {
  Length = std::min<std::uint32_t>(Length, PacketBufferSize);
  if (Length < kMinMessageFrame) return;
  if (!DcDecrypt(Packet.Data + 2, Length - 2, PeerProtocolVersion)) return;

  // Read a copy whose bytes past the packet are zero, so a packet shorter
  // than its fields never yields bytes of an earlier frame.
  TPacketBuffer p;
  std::memcpy(p.Data, Packet.Data, Length);
  p.Cursor = 2;
  Reader reader{p, Length};
  if (BufGetLE(p, 1) != kStartByte) return;
  Skip(p, 4);
  const auto command = static_cast<std::uint16_t>(BufGetLE(p, 2));
  Skip(p, 2);
  const auto seq = static_cast<std::uint16_t>(BufGetLE(p, 2));
  Skip(p, 12);
  const auto type = static_cast<std::uint16_t>(BufGetLE(p, 2));
  const std::string uinText = std::to_string(UIN);

  if (command == kPeerCmdMessage) {
    if (type == kTypePlain) {
      Skip(p, 4);
      const std::string raw = reader.TextLEZ();
      const bool utf8 = ReadUtf8TextMark(p, Length);
      std::string text = utf8 ? Utf8ToAnsi(raw) : raw;
      if (sink.ConvertToPlaintext) text = RtfToPlainText(text);
      // The acknowledgement goes first: the event's handler may end the
      // session or the manager.
      Acknowledge(sink, UIN, seq);
      if (text.empty()) return;
      if (sink.MessageForm) sink.MessageForm(UIN, TextFormOf(raw, utf8));
      if (sink.MessageRecv) sink.MessageRecv(text, uinText);
      return;
    }
    if ((type & kAwayRequestBits) == kAwayRequestBits) {
      if (!sink.SendToPeer) return;
      TPacketBuffer reply;
      BuildPeerAutoReply(reply, sink.AutoAwayMessage, type, seq);
      sink.SendToPeer(UIN, reply);
      return;
    }
    if (type == kTypePlugin) {
      HandlePluginMessage(sink, reader, UIN, uinText, seq);
      return;
    }
    Acknowledge(sink, UIN, seq);
    return;
  }
  if (command == kPeerCmdAck) {
    // The answer to a file offer (its plug-in name "File" starts at 58):
    // the description at 81, then the port the peer listens on. The
    // sequence is the packet's own (bytes 11-12).
    if (Length > 59 && p.Data[58] == 'F' && p.Data[59] == 'i') {
      p.Cursor = 81;
      reader.Text32LE();
      const auto port = static_cast<std::uint16_t>(BufGetBE(p, 2));
      if (sink.AckFileRequest) sink.AckFileRequest(UIN, port, seq);
    }
    if (sink.DirectPacketAck) sink.DirectPacketAck(seq);
    return;
  }
  if (command == kPeerCmdCancel) return;
  Acknowledge(sink, UIN, seq);
}

}  // namespace kestrava
