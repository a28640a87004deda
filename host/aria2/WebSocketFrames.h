// The client side of the WebSocket protocol, as far as following aria2's
// notifications needs it: the opening handshake (request and the check of
// the server's accept key), client frames (always masked), and a reader that
// takes the server's byte stream apart into messages, pings and the close.
// Fragmented messages are joined; a message or frame larger than the limit,
// a masked server frame's wrong bits or an unknown opcode end the stream.
//
// Pure, no sockets. Thread: any (one reader per connection).
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace kestrava::host {

// A fresh random handshake key (16 random bytes, base64).
QByteArray NewWebSocketKey();
// "GET PATH HTTP/1.1" with the upgrade headers, ending in an empty line.
QByteArray WebSocketRequest(const QString& host, std::uint16_t port, const QByteArray& path,
                            const QByteArray& key);
// The Sec-WebSocket-Accept value a server must answer `key` with.
QByteArray WebSocketAccept(const QByteArray& key);
// Whether `head` (the response up to and without its empty line) is a
// "101" switch that carries the right accept value.
bool WebSocketHandshakeAccepted(const QByteArray& head, const QByteArray& key);

enum class WsOpcode : std::uint8_t {
  Continuation = 0x0,
  Text = 0x1,
  Binary = 0x2,
  Close = 0x8,
  Ping = 0x9,
  Pong = 0xA
};

// One client frame, FIN set, payload masked with `mask`.
QByteArray WebSocketClientFrame(WsOpcode opcode, const QByteArray& payload, std::uint32_t mask);

struct WsEvent {
  enum Kind { Message, Ping, Close, Failure } kind;
  QByteArray data;  // the message, the ping's payload, or why the stream failed
};

class WebSocketReader {
 public:
  explicit WebSocketReader(std::size_t maxMessage = 1 << 20) : max_(maxMessage) {}
  // Takes more bytes; returns what they completed, in order. After a Close or
  // a Failure, nothing more is read.
  std::vector<WsEvent> Feed(const QByteArray& bytes);

 private:
  std::size_t max_;
  QByteArray pending_;  // bytes of an incomplete frame
  QByteArray message_;  // fragments of an unfinished message
  bool inMessage_ = false;
  bool done_ = false;
};

}  // namespace kestrava::host
