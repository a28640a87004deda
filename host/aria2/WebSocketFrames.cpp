// The client side of the WebSocket protocol; see WebSocketFrames.h.
#include "host/aria2/WebSocketFrames.h"

#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>

namespace kestrava::host {

QByteArray NewWebSocketKey() {
  QByteArray raw(16, '\0');
  // bounded(256) yields 0..255 per byte. The 16 bytes encode to 24 base64 characters.
  for (char& c : raw) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return raw.toBase64();
}

QByteArray WebSocketRequest(const QString& host, std::uint16_t port, const QByteArray& path,
                            const QByteArray& key) {
  return "GET " + path + " HTTP/1.1\r\nHost: " + host.toUtf8() + ':' + QByteArray::number(port) +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
         "\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

// The key is taken as the base64 text that was sent, not the raw bytes. The protocol's fixed
// suffix is appended, the result is hashed with SHA-1, and the hash is base64-encoded.
QByteArray WebSocketAccept(const QByteArray& key) {
  return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                  QCryptographicHash::Sha1)
      .toBase64();
}

bool WebSocketHandshakeAccepted(const QByteArray& head, const QByteArray& key) {
  // Splitting on '\n' leaves a trailing '\r' on each line, which trimmed() removes.
  const QList<QByteArray> lines = head.split('\n');
  if (lines.isEmpty()) return false;
  const QList<QByteArray> status = lines.first().trimmed().split(' ');
  // The second word of the status line must be exactly "101". Any other status, even a 2xx, is
  // refused.
  if (status.size() < 2 || !status.at(0).startsWith("HTTP/1.") || status.at(1) != "101")
    return false;
  const QByteArray expected = WebSocketAccept(key);
  // Header names are compared case-insensitively. The first Sec-WebSocket-Accept header decides,
  // and a head without one is refused.
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines.at(i).trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    if (line.left(colon).trimmed().toLower() == "sec-websocket-accept")
      return line.mid(colon + 1).trimmed() == expected;
  }
  return false;
}

QByteArray WebSocketClientFrame(WsOpcode opcode, const QByteArray& payload, std::uint32_t mask) {
  QByteArray frame;
  // 0x80 sets FIN, so every frame built here is complete by itself.
  frame.append(static_cast<char>(0x80 | static_cast<std::uint8_t>(opcode)));
  const auto size = static_cast<std::uint64_t>(payload.size());
  // Lengths under 126 fit in 7 bits, so 5 bytes give 0x85 with the mask bit. From 126 to 65535,
  // the marker 126 is followed by 2 big-endian bytes, so 300 gives 0xFE 0x01 0x2C. Larger lengths
  // use 127 and 8 bytes.
  if (size < 126) {
    frame.append(static_cast<char>(0x80 | size));
  } else if (size <= 0xFFFF) {
    frame.append(static_cast<char>(0x80 | 126));
    frame.append(static_cast<char>(size >> 8));
    frame.append(static_cast<char>(size & 0xFF));
  } else {
    frame.append(static_cast<char>(0x80 | 127));
    for (int shift = 56; shift >= 0; shift -= 8)
      frame.append(static_cast<char>((size >> shift) & 0xFF));
  }
  // The mask goes out big-endian, and payload byte i is XORed with key[i % 4].
  const char key[4] = {static_cast<char>(mask >> 24), static_cast<char>(mask >> 16),
                       static_cast<char>(mask >> 8), static_cast<char>(mask)};
  frame.append(key, 4);
  for (qsizetype i = 0; i < payload.size(); ++i)
    frame.append(static_cast<char>(payload.at(i) ^ key[i % 4]));
  return frame;
}

std::vector<WsEvent> WebSocketReader::Feed(const QByteArray& bytes) {
  std::vector<WsEvent> events;
  if (done_) return events;
  pending_.append(bytes);
  // A failure stops all later reading and drops the buffers. Events already found in this call are
  // still returned before it.
  auto fail = [&](const char* why) {
    events.push_back({WsEvent::Failure, QByteArray(why)});
    done_ = true;
    pending_.clear();
    message_.clear();
    return events;
  };
  for (;;) {
    // `p` is taken again on each pass because removing a frame changes pending_'s data.
    const auto* p = reinterpret_cast<const std::uint8_t*>(pending_.constData());
    const auto have = static_cast<std::uint64_t>(pending_.size());
    // Each early return for too few bytes leaves pending_ untouched. The next Feed parses the
    // frame header again from its start.
    if (have < 2) return events;
    const bool fin = (p[0] & 0x80) != 0;
    // These are the reserved bits. No extension is negotiated, so any of them set is an error.
    if ((p[0] & 0x70) != 0) return fail("reserved bits set");
    const auto opcode = static_cast<std::uint8_t>(p[0] & 0x0F);
    const bool masked = (p[1] & 0x80) != 0;
    std::uint64_t length = p[1] & 0x7F;
    std::uint64_t offset = 2;
    if (length == 126) {
      if (have < 4) return events;
      length = static_cast<std::uint64_t>(p[2]) << 8 | p[3];
      offset = 4;
    } else if (length == 127) {
      if (have < 10) return events;
      length = 0;
      for (int i = 0; i < 8; ++i) length = length << 8 | p[2 + i];
      offset = 10;
    }
    // Opcodes 0x8 to 0xF are control frames. They must be at most 125 bytes and unfragmented.
    const bool control = (opcode & 0x08) != 0;
    if (control && (length > 125 || !fin)) return fail("malformed control frame");
    // The limit is checked against the declared length before the payload arrives, so a huge
    // length fails at once instead of being buffered. For data frames it also caps the joined
    // fragments.
    if (length > max_ || (!control && message_.size() + static_cast<qsizetype>(length) >
                                          static_cast<qsizetype>(max_)))
      return fail("message too large");
    std::uint8_t key[4] = {0, 0, 0, 0};
    if (masked) {
      if (have < offset + 4) return events;
      for (int i = 0; i < 4; ++i) key[i] = p[offset + static_cast<std::uint64_t>(i)];
      offset += 4;
    }
    if (have < offset + length) return events;
    QByteArray payload =
        pending_.mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(length));
    if (masked) {
      for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(payload.at(i) ^ key[i % 4]);
    }
    pending_.remove(0, static_cast<qsizetype>(offset + length));
    switch (opcode) {
      case static_cast<std::uint8_t>(WsOpcode::Text):
      case static_cast<std::uint8_t>(WsOpcode::Binary):
        // Text and Binary are treated alike and delivered as raw bytes.
        if (inMessage_) return fail("new message inside a fragmented one");
        message_ = payload;
        inMessage_ = !fin;
        break;
      case static_cast<std::uint8_t>(WsOpcode::Continuation):
        if (!inMessage_) return fail("continuation without a message");
        message_.append(payload);
        inMessage_ = !fin;
        break;
      case static_cast<std::uint8_t>(WsOpcode::Ping):
        // A ping may arrive between fragments. `continue` reports it without touching the
        // unfinished message, and a pong is dropped the same way.
        events.push_back({WsEvent::Ping, payload});
        continue;
      case static_cast<std::uint8_t>(WsOpcode::Pong): continue;
      case static_cast<std::uint8_t>(WsOpcode::Close):
        events.push_back({WsEvent::Close, payload});
        // Bytes after a close are discarded.
        done_ = true;
        pending_.clear();
        return events;
      default: return fail("unknown opcode");
    }
    // A message is delivered with its FIN frame. For example, Text "ab" without FIN, then a
    // Continuation "c" with FIN, yields one Message "abc".
    if (!inMessage_) {
      events.push_back({WsEvent::Message, message_});
      message_.clear();
    }
  }
}

}  // namespace kestrava::host
