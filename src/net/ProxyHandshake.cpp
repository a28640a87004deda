// The proxy handshakes' state machines: requests built, replies gathered
// byte by byte, so any split of the proxy's bytes gives the same result.
#include "net/ProxyHandshake.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "toolkit/Conversions.h"
#include "toolkit/PacketBuffer.h"
#include "net/ICQSock.h"

namespace kestrava {

namespace {

using Bytes = std::vector<std::uint8_t>;

HandshakeStep Fail(int code, std::size_t used, std::string detail = {}) {
  HandshakeStep step;
  step.status = HandshakeStep::Status::Failed;
  step.error = code;
  step.used = used;
  step.detail = std::move(detail);
  return step;
}

HandshakeStep Finish(std::size_t used) {
  HandshakeStep step;
  step.status = HandshakeStep::Status::Done;
  step.used = used;
  return step;
}

HandshakeStep More(std::size_t used) {
  HandshakeStep step;
  step.used = used;
  return step;
}

Bytes TextBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

void PutPort(Bytes& out, std::uint16_t port) {
  out.push_back(static_cast<std::uint8_t>(port >> 8));
  out.push_back(static_cast<std::uint8_t>(port & 0xFF));
}

// The 4 bytes of a network-order address as they lie in memory.
void PutAddress(Bytes& out, std::uint32_t networkOrder) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&networkOrder);
  out.insert(out.end(), bytes, bytes + 4);
}

// A dotted-decimal IPv4 address (four numbers of 0 to 255, no leading
// zeros): its address in network order.
bool DottedAddress(std::string_view text, std::uint32_t& networkOrder) {
  std::array<std::uint8_t, 4> parts{};
  std::size_t part = 0;
  std::size_t i = 0;
  for (;;) {
    const std::size_t start = i;
    unsigned value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
    }
    const std::size_t digits = i - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
    parts[part++] = static_cast<std::uint8_t>(value);
    if (part == 4) break;
    if (i >= text.size() || text[i] != '.') return false;
    ++i;
  }
  if (i != text.size()) return false;
  std::memcpy(&networkOrder, parts.data(), 4);  // the bytes in wire order
  return true;
}

bool EndsHeader(const Bytes& buf) {
  const std::size_t len = buf.size();
  return len > 3 && buf[len - 4] == '\r' && buf[len - 3] == '\n' && buf[len - 2] == '\r' &&
         buf[len - 1] == '\n';
}

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The lines of a header; a line ends at CR LF, CR or LF.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Stands for a length that cannot fit in a 32-bit count.
constexpr std::uint64_t kLengthOutOfRange = std::uint64_t{1} << 32;

// The number in `text` as TextToNumber reads it, or kLengthOutOfRange when
// it is negative or above 32 bits: its 32-bit reading would then be a wrapped
// value (4,294,967,306 read as 10), and a body of the wrong length would be
// taken.
std::uint64_t LengthValue(std::string_view text) {
  const std::int64_t value = TextToNumber64(text);
  if (value < 0 || static_cast<std::uint64_t>(value) >= kLengthOutOfRange) return kLengthOutOfRange;
  return static_cast<std::uint64_t>(value);
}

// The length after the first "Content-Length: " line (exact spelling), or 0.
std::uint64_t ContentLengthOf(std::string_view header) {
  constexpr std::string_view kName = "Content-Length: ";
  for (std::string_view line : Lines(header)) {
    if (line.substr(0, kName.size()) == kName) return LengthValue(line.substr(kName.size()));
  }
  return 0;
}

// A destination that could change the request line it is put into (line
// breaks, blanks, control bytes) is refused rather than sent.
bool SafeRequestTarget(std::string_view host) {
  if (host.empty()) return false;
  return std::none_of(host.begin(), host.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

}  // namespace

std::string StatusText(const std::uint8_t* header, std::size_t len) {
  const std::string_view text(reinterpret_cast<const char*>(header), len);
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.empty()) return {};
  const std::size_t blank = lines.front().find(' ');
  if (blank == std::string_view::npos) return {};
  return std::string(lines.front().substr(blank + 1));
}

// --- SOCKS4 ------------------------------------------------------------------

HandshakeStep Socks4Handshake::Start() {
  replyLen_ = 0;
  resultCode_ = 0;
  if (request_.auth && request_.user.size() > kMaxUserId) return Fail(ERRCODE_SOCKS4_CONNECT, 0);
  Bytes request{4, 1};
  PutPort(request, request_.destPort);
  // A destination that already is an address needs no resolving: the plain
  // form carries it, and servers that refuse the 4A form accept it.
  std::uint32_t dotted = 0;
  const bool isAddress = DottedAddress(request_.destHost, dotted);
  sentName_ = request_.resolve && !isAddress;
  if (sentName_) {
    request.insert(request.end(), {0, 0, 0, 1});
  } else {
    PutAddress(request, isAddress ? dotted : request_.destIP);
  }
  if (request_.auth) request.insert(request.end(), request_.user.begin(), request_.user.end());
  request.push_back(0);
  HandshakeStep step;
  step.send.push_back(std::move(request));
  if (sentName_) {
    // SOCKS4A: the name the proxy resolves follows in a block of its own.
    Bytes name = TextBytes(request_.destHost);
    name.push_back(0);
    step.send.push_back(std::move(name));
  }
  return step;
}

HandshakeStep Socks4Handshake::Feed(const std::uint8_t* data, std::size_t len) {
  for (std::size_t i = 0; i < len; ++i) {
    reply_[replyLen_++] = data[i];
    if (replyLen_ < reply_.size()) continue;
    replyLen_ = 0;
    resultCode_ = reply_[1];
    if (resultCode_ != kGranted) return Fail(ERRCODE_SOCKS4_CONNECT, i + 1);
    return Finish(i + 1);
  }
  return More(len);
}

// --- SOCKS5 ------------------------------------------------------------------

HandshakeStep Socks5Handshake::Start() {
  stage_ = 0;
  replyLen_ = 0;
  replyTotal_ = 0;
  HandshakeStep step;
  step.send.push_back({5, 1, static_cast<std::uint8_t>(request_.auth ? 2 : 0)});
  return step;
}

bool Socks5Handshake::AuthRequest(HandshakeStep& step) const {
  const std::string& user = request_.user;
  const std::string& pass = request_.pass;
  if (user.size() > kMaxText || pass.size() > kMaxText ||
      user.size() + pass.size() > kMaxCredentials) {
    return false;
  }
  Bytes request{1, static_cast<std::uint8_t>(user.size())};
  request.insert(request.end(), user.begin(), user.end());
  request.push_back(static_cast<std::uint8_t>(pass.size()));
  request.insert(request.end(), pass.begin(), pass.end());
  step.send.push_back(std::move(request));
  return true;
}

bool Socks5Handshake::ConnectRequest(HandshakeStep& step) {
  Bytes request{5, 1, 0};
  if (request_.resolve) {
    if (request_.destHost.size() > kMaxDestName) return false;
    request.push_back(3);
    request.push_back(static_cast<std::uint8_t>(request_.destHost.size()));
    request.insert(request.end(), request_.destHost.begin(), request_.destHost.end());
  } else {
    request.push_back(1);
    PutAddress(request, request_.destIP);
  }
  PutPort(request, request_.destPort);
  replyTotal_ = 0;
  step.send.push_back(std::move(request));
  return true;
}

HandshakeStep Socks5Handshake::Feed(const std::uint8_t* data, std::size_t len) {
  HandshakeStep step;  // collects the requests sent on the way
  // A failure keeps the requests already due, as they were sent.
  const auto fail = [&step](int code, std::size_t used) {
    step.status = HandshakeStep::Status::Failed;
    step.error = code;
    step.used = used;
    return step;
  };
  for (std::size_t i = 0; i < len; ++i) {
    if (replyLen_ < reply_.size()) reply_[replyLen_] = data[i];
    ++replyLen_;
    switch (stage_) {
      case 0:  // method reply: version, method
        if (replyLen_ < 2) break;
        if (reply_[1] == 255) return fail(ERRCODE_SOCKS5_METHOD, i + 1);
        replyLen_ = 0;
        if (reply_[1] == 2) {
          stage_ = 1;
          if (!AuthRequest(step)) return fail(ERRCODE_SOCKS5_AUTH, i + 1);
        } else {
          stage_ = 2;
          if (!ConnectRequest(step)) return fail(ERRCODE_SOCKS5_CONNECT, i + 1);
        }
        break;
      case 1:  // authentication reply: version, status
        if (replyLen_ < 2) break;
        if (reply_[1] != 0) return fail(ERRCODE_SOCKS5_AUTH, i + 1);
        replyLen_ = 0;
        stage_ = 2;
        if (!ConnectRequest(step)) return fail(ERRCODE_SOCKS5_CONNECT, i + 1);
        break;
      default: {  // connect reply: version, reply, reserved, type, address, port
        if (replyLen_ == 4) {
          switch (reply_[3]) {
            case 1: replyTotal_ = 10; break;  // IPv4
            case 4: replyTotal_ = 22; break;  // IPv6
            case 3: break;                    // domain name: its length comes next
            default: return fail(ERRCODE_SOCKS5_CONNECT, i + 1);
          }
        } else if (replyLen_ == 5 && reply_[3] == 3) {
          replyTotal_ = 5u + reply_[4] + 2u;
        }
        if (replyTotal_ == 0 || replyLen_ < replyTotal_) break;
        if (reply_[0] != 5 || reply_[1] != 0) return fail(ERRCODE_SOCKS5_CONNECT, i + 1);
        replyLen_ = 0;
        step.status = HandshakeStep::Status::Done;
        step.used = i + 1;
        return step;
      }
    }
  }
  step.used = len;
  return step;
}

// --- HTTP CONNECT ------------------------------------------------------------

HandshakeStep HttpConnectHandshake::Start() {
  header_.clear();
  const std::string target = request_.resolve ? request_.destHost : AddressToText(request_.destIP);
  if (!SafeRequestTarget(target)) return Fail(ERRCODE_RESOLVE, 0);
  HandshakeStep step;
  step.send.push_back(
      TextBytes("CONNECT " + target + ":" + std::to_string(request_.destPort) + " HTTP/1.0\r\n"));
  step.send.push_back(TextBytes("User-Agent: Mozilla/4.08 [en] (WinNT; U ;Nav)\r\n"));
  if (request_.auth) {
    step.send.push_back(TextBytes("Proxy-Authorization: Basic " +
                                  Base64Encode(request_.user + ":" + request_.pass) + "\r\n"));
  }
  step.send.push_back(TextBytes("\r\n"));
  return step;
}

HandshakeStep HttpConnectHandshake::Feed(const std::uint8_t* data, std::size_t len) {
  for (std::size_t i = 0; i < len; ++i) {
    // A header that does not end within the area.
    if (header_.size() >= kHeaderArea) return Fail(ERRCODE_HTTP_OVERFLOW, i);
    header_.push_back(data[i]);
    if (!EndsHeader(header_)) continue;
    const std::string status = AsciiLower(StatusText(header_.data(), header_.size()));
    if (status != "200 connection established") return Fail(ERRCODE_HTTP_STATUS, i + 1, status);
    return Finish(i + 1);
  }
  return More(len);
}

// --- One HTTP reply ----------------------------------------------------------

HandshakeStep HttpReplyGatherer::Feed(const std::uint8_t* data, std::size_t len) {
  for (std::size_t i = 0; i < len; ++i) {
    if (buf_.size() >= kArea) return Fail(ERRCODE_HTTP_OVERFLOW, i);
    buf_.push_back(data[i]);
    if (!headerDone_ && EndsHeader(buf_)) {
      const std::string status = StatusText(buf_.data(), buf_.size());
      const std::uint64_t announced = ContentLengthOf(
          std::string_view(reinterpret_cast<const char*>(buf_.data()), buf_.size()));
      if (status != "200 OK") return Fail(ERRCODE_HTTP_STATUS, i + 1, status);
      if (announced + buf_.size() > kMaxExchange) return Fail(ERRCODE_HTTP_OVERFLOW, i + 1);
      headerDone_ = true;
      contentLength_ = static_cast<std::uint32_t>(announced);
      buf_.clear();  // the body is gathered from the start of the area
    }
    if (headerDone_ && buf_.size() == contentLength_) return Finish(i + 1);
  }
  return More(len);
}

}  // namespace kestrava
