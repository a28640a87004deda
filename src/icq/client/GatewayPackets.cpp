/*
 * Splits the HTTP gateway's response bodies into packets, reads the session a hello packet
 * announces, and builds the bytes the client sends: packet headers, login data and the HTTP
 * request text. Each packet is a big-endian 16-bit length, then that many bytes whose bytes 2-3
 * hold the type. GatewayHeader writes the same layout, so its length counts everything after the
 * length field.
 */
#include "icq/client/GatewayPackets.h"

#include <cstdio>

#include "toolkit/Conversions.h"

namespace kestrava {

namespace {

// Bounded reads: bytes past `length` are zeros.
std::uint8_t At(const std::uint8_t* p, std::size_t length, std::size_t pos) {
  return pos < length ? p[pos] : 0;
}

std::uint16_t Be16(const std::uint8_t* p, std::size_t length, std::size_t pos) {
  return static_cast<std::uint16_t>(At(p, length, pos) << 8 | At(p, length, pos + 1));
}

void PutBe16(std::string& out, std::uint32_t v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}

}  // namespace

void ParseGatewayBody(
    const std::uint8_t* body, std::size_t count,
    const std::function<bool(std::uint16_t, const std::uint8_t*, std::size_t)>& onPacket) {
  std::size_t pos = 0;
  // A packet cut off at the end of the body, or one with a length below 12 or above 8192, ends the
  // walk silently; the packets before it have already been handed on.
  while (pos < count) {
    if (count - pos < 2) return;
    const std::size_t length = static_cast<std::size_t>(body[pos] << 8 | body[pos + 1]);
    if (length > 8192 || length < 12 || count - pos - 2 < length) return;
    const std::uint8_t* packet = body + pos + 2;
    pos += length + 2;
    // The type is bytes 2-3 after the length field; a callback that returns false stops the walk.
    if (!onPacket(Be16(packet, length, 2), packet, length)) return;
  }
}

GatewaySession DecodeGatewayHello(const std::uint8_t* packet, std::size_t length) {
  GatewaySession s;
  // In the packet's own numbering (length field included) the id is at
  // bytes 12-27, so here at 10-25: four big-endian 32-bit numbers.
  char hex[9];
  // Each of the four numbers becomes eight lowercase hex digits, so the id is always 32 characters
  // long, with zeros for bytes past the packet.
  for (int i = 0; i < 4; ++i) {
    std::size_t at = 10 + static_cast<std::size_t>(i) * 4;
    std::uint32_t v = static_cast<std::uint32_t>(At(packet, length, at)) << 24 |
                      static_cast<std::uint32_t>(At(packet, length, at + 1)) << 16 |
                      static_cast<std::uint32_t>(At(packet, length, at + 2)) << 8 |
                      static_cast<std::uint32_t>(At(packet, length, at + 3));
    std::snprintf(hex, sizeof hex, "%08x", v);
    s.id += hex;
  }
  std::size_t pos = 26;
  const std::size_t hostLength = Be16(packet, length, pos);
  pos += 2;
  // The host stops at the packet's end even when its length field claims more.
  for (std::size_t i = 0; i < hostLength && pos < length; ++i, ++pos)
    s.host += static_cast<char>(packet[pos]);
  // The port follows the host, low byte first.
  s.port = static_cast<std::uint16_t>(At(packet, length, pos) | At(packet, length, pos + 1) << 8);
  return s;
}

std::string GatewayHeader(std::uint16_t type, std::size_t payloadLength) {
  std::string out;
  // The 12 counts the version, the type and the eight fixed bytes; a 10-byte payload gives a
  // length field of 22.
  PutBe16(out, static_cast<std::uint32_t>(payloadLength + 12));
  PutBe16(out, kGatewayVersion);
  PutBe16(out, type);
  out.append("\x00\x00\x00\x00\x00\x00\x00\x01", 8);
  return out;
}

std::string GatewayLoginData(std::string_view host, std::uint16_t port) {
  std::string out;
  PutBe16(out, static_cast<std::uint32_t>(host.size()));
  out += host;
  PutBe16(out, port);
  return out;
}

std::string GatewayRequestText(std::string_view method, std::string_view url, std::string_view host,
                               std::size_t bodyLength, bool proxyAuth, std::string_view user,
                               std::string_view pass) {
  std::string out;
  out.append(method).append(" ").append(url).append(" HTTP/1.0\r\n");
  out += "user-agent: Mozilla/4.08 [en] (WinNT; U ;Nav)\r\n";
  // A request without a body gets no content-length line.
  if (bodyLength > 0) out += "content-length: " + std::to_string(bodyLength) + "\r\n";
  if (proxyAuth) {
    std::string credentials;
    credentials.append(user).append(":").append(pass);
    out += "Proxy-Authorization: Basic " + Base64Encode(credentials) + "\r\n";
  }
  out += "cache-control: no-store, no-cache\r\n";
  out.append("host: ").append(host).append("\r\n");
  out += "connection: close\r\n";
  out += "pragma: no-cache\r\n\r\n";
  return out;
}

}  // namespace kestrava
