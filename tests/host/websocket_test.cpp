// The WebSocket client pieces: the handshake's accept key, client frames, and
// the reader taking a server's stream apart however it is cut.
#include "host/aria2/WebSocketFrames.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrava::host {
namespace {

// A server frame (unmasked unless `mask` is given).
QByteArray ServerFrame(std::uint8_t first, const QByteArray& payload, const char* mask = nullptr) {
  // The length is encoded in the smallest form it fits. Under 126 it goes in the second byte's 7
  // bits. Up to 0xFFFF it is 126 followed by 16 bits big-endian, so 300 bytes gives 7E 01 2C.
  // Anything longer is 127 followed by 64 bits big-endian.
  QByteArray f;
  f.append(static_cast<char>(first));
  const auto n = static_cast<std::uint64_t>(payload.size());
  const char maskBit = mask ? static_cast<char>(0x80) : 0;
  if (n < 126) {
    f.append(static_cast<char>(maskBit | static_cast<char>(n)));
  } else if (n <= 0xFFFF) {
    f.append(static_cast<char>(maskBit | 126));
    f.append(static_cast<char>(n >> 8));
    f.append(static_cast<char>(n & 0xFF));
  } else {
    f.append(static_cast<char>(maskBit | 127));
    for (int shift = 56; shift >= 0; shift -= 8) f.append(static_cast<char>((n >> shift) & 0xFF));
  }
  // Each payload byte is XORed with the mask byte at its index modulo 4.
  if (mask) {
    f.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
      f.append(static_cast<char>(payload.at(i) ^ mask[i % 4]));
  } else {
    f.append(payload);
  }
  return f;
}

// The names are indexed by e.kind, so their order has to follow WsEvent's kinds.
std::string Describe(const std::vector<WsEvent>& events) {
  std::string out;
  for (const WsEvent& e : events) {
    static const char* const kinds[] = {"message", "ping", "close", "failure"};
    out += std::string(kinds[e.kind]) + ":" + e.data.toStdString() + ";";
  }
  return out;
}

TEST(WebSocketHandshake, AcceptKeyAndResponseCheck) {
  // The example key and answer of the protocol's definition.
  const QByteArray key = "dGhlIHNhbXBsZSBub25jZQ==";
  EXPECT_EQ(WebSocketAccept(key), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
  // The header name here is lower case and followed by two spaces, so the check has to match the
  // name without regard to case and skip the blanks before the value.
  const QByteArray good =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "sec-websocket-accept:  s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";
  EXPECT_TRUE(WebSocketHandshakeAccepted(good, key));
  // The right status with an accept value for another key is refused. Below, the right accept
  // value under a 200 status is refused too, and so is a 101 reply with no accept header.
  EXPECT_FALSE(WebSocketHandshakeAccepted(good, "AAAAAAAAAAAAAAAAAAAAAA=="));
  EXPECT_FALSE(WebSocketHandshakeAccepted(
      "HTTP/1.1 200 OK\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=", key));
  EXPECT_FALSE(WebSocketHandshakeAccepted("HTTP/1.1 101 Switching Protocols", key));
  const QByteArray request = WebSocketRequest(QStringLiteral("127.0.0.1"), 6800, "/jsonrpc", key);
  EXPECT_TRUE(request.startsWith("GET /jsonrpc HTTP/1.1\r\nHost: 127.0.0.1:6800\r\n"));
  EXPECT_TRUE(request.contains("\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"));
  EXPECT_TRUE(request.endsWith("\r\n\r\n"));
  // A key is 16 random bytes in base64, which is always 24 characters.
  EXPECT_EQ(NewWebSocketKey().size(), 24);
}

// The text message is split over 0x01, 0x00 and 0x80 frames, which join into "fragmented". The
// ping between its fragments is reported at once, before the joined message. The pong raises
// nothing, and the binary 0x82 frame is reported as a message just as text is.
TEST(WebSocketReader, StreamsCutAnywhereGiveTheSameEvents) {
  const QByteArray big(70000, 'b');
  const QByteArray stream = ServerFrame(0x81, "{\"method\":\"a\"}") + ServerFrame(0x01, "frag") +
                            ServerFrame(0x89, "hi") +  // ping between fragments
                            ServerFrame(0x00, "men") + ServerFrame(0x80, "ted") +
                            ServerFrame(0x8A, "pong") +  // pongs are dropped
                            ServerFrame(0x81, QByteArray(300, 'm')) + ServerFrame(0x82, big) +
                            ServerFrame(0x81, "masked", "\x01\x02\x03\x04") +
                            ServerFrame(0x88, "\x03\xe8");
  const std::string expected =
      "message:{\"method\":\"a\"};ping:hi;message:fragmented;message:" + std::string(300, 'm') +
      ";message:" + std::string(70000, 'b') + ";message:masked;close:\x03\xe8;";
  // Pieces of 1 and 3 bytes cut through headers, extended lengths and masks. The whole stream at
  // once checks the case with no cut at all.
  for (qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(1000), stream.size()}) {
    WebSocketReader reader;
    std::vector<WsEvent> events;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
      for (WsEvent& e : reader.Feed(stream.mid(at, piece))) events.push_back(e);
    }
    EXPECT_EQ(Describe(events), expected) << "pieces of " << piece;
    // Once a close has been read, the reader ignores any further input.
    EXPECT_TRUE(reader.Feed(ServerFrame(0x81, "after")).empty()) << "nothing after the close";
  }
}

// The limit of 1024 applies to a whole message. Fragments of 600 and 600 each fit, but their 1200
// together does not. A ping of 126 bytes fails because control frames may carry at most 125.
TEST(WebSocketReader, MalformedStreamsFailAndStop) {
  struct Case {
    const char* name;
    QByteArray stream;
  };
  const Case cases[] = {
      {"reserved bits", ServerFrame(0xC1, "x")},
      {"unknown opcode", ServerFrame(0x83, "x")},
      {"continuation first", ServerFrame(0x80, "x")},
      {"message inside a fragmented one", ServerFrame(0x01, "a") + ServerFrame(0x81, "b")},
      {"fragmented ping", ServerFrame(0x09, "x")},
      {"long ping", ServerFrame(0x89, QByteArray(126, 'p'))},
      {"frame over the limit", ServerFrame(0x81, QByteArray(2000, 'x'))},
      {"fragments over the limit",
       ServerFrame(0x01, QByteArray(600, 'x')) + ServerFrame(0x80, QByteArray(600, 'x'))},
      // Announces 2^63 bytes: refused from the header, nothing is waited for.
      {"huge length", QByteArray("\x81\x7f\x80\x00\x00\x00\x00\x00\x00\x00", 10)},
  };
  for (const Case& c : cases) {
    WebSocketReader reader(1024);
    const std::vector<WsEvent> events = reader.Feed(c.stream);
    ASSERT_FALSE(events.empty()) << c.name;
    EXPECT_EQ(events.back().kind, WsEvent::Failure) << c.name;
    // After a failure the reader stays stopped, and even a valid frame gives nothing.
    EXPECT_TRUE(reader.Feed(ServerFrame(0x81, "ok")).empty()) << c.name;
  }
}

// The sizes sit on the edges of the length forms: 125 is the last 7-bit length, 126 the first
// 16-bit one, 65535 the last 16-bit one and 65536 the first 64-bit one.
TEST(WebSocketFrames, ClientFramesAreMaskedAndReadBack) {
  for (qsizetype size :
       {qsizetype(0), qsizetype(125), qsizetype(126), qsizetype(65535), qsizetype(65536)}) {
    const QByteArray payload(size, 'z');
    const QByteArray frame = WebSocketClientFrame(WsOpcode::Text, payload, 0xA1B2C3D4);
    EXPECT_EQ(static_cast<std::uint8_t>(frame.at(0)), 0x81);
    EXPECT_NE(static_cast<std::uint8_t>(frame.at(1)) & 0x80, 0) << "client frames are masked";
    if (size > 0) {
      EXPECT_FALSE(frame.endsWith(payload.right(4))) << "the payload is not sent in the clear";
    }
    // The limit of 1 MiB lets the 65536-byte frame through. Reading the frame back to the same
    // payload shows that the mask was applied and can be undone.
    WebSocketReader reader(1 << 20);
    const auto events = reader.Feed(frame);
    ASSERT_EQ(events.size(), 1u) << size;
    EXPECT_EQ(events[0].data, payload);
  }
}

}  // namespace
}  // namespace kestrava::host
