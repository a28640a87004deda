// The proxy handshakes as small state machines without sockets: SOCKS4/4A,
// SOCKS5, the HTTP CONNECT tunnel and the gathering of one HTTP reply.
//
// Each machine is started once (Start: the first request, or a failure when
// a text does not fit its field) and then fed the proxy's bytes in whatever
// blocks they arrive (Feed). Every step answers one of three things: more
// bytes needed; done, with the count of bytes it used (the rest of the block
// belongs to the connection); or failed, with its error code. A step may
// also carry requests to send, one block each, in order.
//
// The proxy socket classes (ICQSock.h) own one machine each and do the
// sending, the events and the time limit. Thread: whichever thread owns the
// machine (the main thread for the sockets).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrava {

struct HandshakeStep {
  enum class Status { More, Done, Failed };

  Status status = Status::More;
  // Blocks to send to the proxy now, in order, one SendData each.
  std::vector<std::vector<std::uint8_t>> send;
  // Bytes of the block fed that the handshake took; with Done, the bytes
  // after them are the connection's own.
  std::size_t used = 0;
  // Failed: the error code (ICQSock.h), and text that follows its text
  // (the HTTP status), if any.
  int error = 0;
  std::string detail;

  bool More() const { return status == Status::More; }
  bool Done() const { return status == Status::Done; }
  bool Failed() const { return status == Status::Failed; }
};

// What a proxy is asked for: the destination, and the credentials.
struct ProxyRequest {
  std::string destHost;
  std::uint16_t destPort = 0;
  // The destination's address in network order, as resolved locally (all
  // ones when that failed); used when the proxy does not resolve.
  std::uint32_t destIP = 0;
  std::string user;
  std::string pass;
  bool auth = false;
  bool resolve = false;
};

// SOCKS4, and SOCKS4A when `resolve` is set and the destination is a name.
// A dotted IPv4 destination always goes out in the plain form. The user ID
// goes out only with `auth` (at most 247 bytes). The reply is 8 bytes; 90
// grants.
class Socks4Handshake {
 public:
  static constexpr std::uint8_t kGranted = 90;
  static constexpr std::size_t kMaxUserId = 247;

  explicit Socks4Handshake(ProxyRequest request) : request_(std::move(request)) {}
  HandshakeStep Start();
  HandshakeStep Feed(const std::uint8_t* data, std::size_t len);

  // Whether the request asked the proxy to resolve the name (4A), and the
  // result code of the reply (0 until one came).
  bool SentName() const { return sentName_; }
  std::uint8_t ResultCode() const { return resultCode_; }

 private:
  ProxyRequest request_;
  std::array<std::uint8_t, 8> reply_{};
  std::size_t replyLen_ = 0;
  bool sentName_ = false;
  std::uint8_t resultCode_ = 0;
};

// SOCKS5 with no authentication or user name and password (RFC 1928/1929).
// The connect reply is read by its address type (IPv4, domain name or
// IPv6), so bytes after it are never taken for part of it.
class Socks5Handshake {
 public:
  static constexpr std::size_t kMaxText = 255;
  static constexpr std::size_t kMaxCredentials = 253;
  static constexpr std::size_t kMaxDestName = 249;

  explicit Socks5Handshake(ProxyRequest request) : request_(std::move(request)) {}
  HandshakeStep Start();
  HandshakeStep Feed(const std::uint8_t* data, std::size_t len);

  // 0 waiting for the method reply, 1 for the authentication reply, 2 for
  // the connect reply.
  std::uint16_t Stage() const { return stage_; }

 private:
  // Adds the authentication request to `step`, or fails it.
  bool AuthRequest(HandshakeStep& step) const;
  // Adds the connect request to `step`, or fails it.
  bool ConnectRequest(HandshakeStep& step);

  ProxyRequest request_;
  std::uint16_t stage_ = 0;
  // The current reply: its first bytes (only the first five are ever looked
  // at; the tail of a long bound address is counted, not stored).
  std::array<std::uint8_t, 256> reply_{};
  std::size_t replyLen_ = 0;
  std::size_t replyTotal_ = 0;  // full length of the connect reply, once known
};

// An HTTP/1.0 CONNECT tunnel. The reply header (at most 8,192 bytes, ended
// by an empty line) must carry the status "200 Connection established" (any
// case). A destination with blanks or control bytes is refused, not sent.
class HttpConnectHandshake {
 public:
  static constexpr std::size_t kHeaderArea = 8192;

  explicit HttpConnectHandshake(ProxyRequest request) : request_(std::move(request)) {}
  HandshakeStep Start();
  HandshakeStep Feed(const std::uint8_t* data, std::size_t len);

 private:
  ProxyRequest request_;
  std::vector<std::uint8_t> header_;
};

// One HTTP reply through a web proxy: a "200 OK" header, then the body of
// its Content-Length. Header plus body at most 65,535 bytes; bytes after the
// body are not part of the exchange. Done leaves the body in Body().
class HttpReplyGatherer {
 public:
  static constexpr std::size_t kArea = 65536;
  static constexpr std::uint32_t kMaxExchange = 65535;

  HttpReplyGatherer() = default;
  HandshakeStep Feed(const std::uint8_t* data, std::size_t len);

  // The body length the header announced; 0 until the header has been read.
  std::uint32_t ContentLength() const { return contentLength_; }
  const std::vector<std::uint8_t>& Body() const { return buf_; }

 private:
  std::vector<std::uint8_t> buf_;  // the header, then the body
  bool headerDone_ = false;
  std::uint32_t contentLength_ = 0;
};

// The status text of a response header: the first line (ended by CR LF, CR
// or LF) after its first blank; empty when there is none.
std::string StatusText(const std::uint8_t* header, std::size_t len);

}  // namespace kestrava
