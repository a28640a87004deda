// The packets of the ICQ HTTP gateway as they travel in HTTP bodies, and the
// request text of every gateway request. Pure functions: the link's gateway
// mode (ICQNetGateway.cpp) drives them, tests and fuzzers call them directly.
//
// A gateway packet (numbers big-endian): length of what follows (2 bytes),
// version 0x0443, packet type, 8 bytes (sent: 32-bit 0 and 32-bit 1), then
// the payload. Types: 2 hello reply, 3 login data, 5 FLAP data, 7 close.
//
// Thread: any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kestrava {

inline constexpr std::uint16_t kGatewayVersion = 0x0443;
inline constexpr std::uint16_t kGatewayHello = 2;
inline constexpr std::uint16_t kGatewayLogin = 3;
inline constexpr std::uint16_t kGatewayData = 5;
inline constexpr std::uint16_t kGatewayClose = 7;
inline constexpr std::size_t kGatewayHeaderSize = 14;

// Splits a response body into packets. For each packet `onPacket` gets its
// type and its bytes after the length field (`length` of them, at least 12);
// returning false stops the walk. The walk also stops at a length field
// outside 12..8192, at one that runs past the body, and at a body end that
// leaves less than a length field. Never reads outside `body`.
void ParseGatewayBody(const std::uint8_t* body, std::size_t count,
                      const std::function<bool(std::uint16_t type, const std::uint8_t* packet,
                                               std::size_t length)>& onPacket);

// The session of a hello reply (type 2), from the packet's bytes after the
// length field: the 16-byte id as 32 lower-case hex digits, the host (a
// BE16-length text) and the port (least significant byte first). Fields
// that run past the packet read as zeros or are cut at its end.
struct GatewaySession {
  std::string id;
  std::string host;
  std::uint16_t port = 0;
};
GatewaySession DecodeGatewayHello(const std::uint8_t* packet, std::size_t length);

// The 14-byte header of a packet we send, whose payload is `payloadLength`.
std::string GatewayHeader(std::uint16_t type, std::size_t payloadLength);
// The login-data payload (type 3): the ICQ server's host as a BE16-length
// text, then its port (BE16).
std::string GatewayLoginData(std::string_view host, std::uint16_t port);

// The HTTP/1.0 request text (header lines and the empty line) of a gateway
// request. The proxy credentials go in a Basic Proxy-Authorization line only
// when `proxyAuth` is set.
std::string GatewayRequestText(std::string_view method, std::string_view url, std::string_view host,
                               std::size_t bodyLength, bool proxyAuth, std::string_view user,
                               std::string_view pass);

}  // namespace kestrava
