// THTTPSSocket (CONNECT tunnel) and THTTPSocket (one HTTP exchange through a
// web proxy): request lines and response gathering, on the main thread.
#include <algorithm>
#include <string_view>

#include "toolkit/Conversions.h"
#include "toolkit/ICQLang.h"
#include "toolkit/PacketBuffer.h"
#include "net/ICQSock.h"

namespace kestrava {

namespace {

constexpr std::size_t kTunnelHeaderArea = 8192;
constexpr std::size_t kExchangeArea = 65536;
constexpr std::uint32_t kMaxExchange = 65535;

bool EndsHeader(const std::vector<std::uint8_t>& buf, std::size_t len) {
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

// --- THTTPSSocket ------------------------------------------------------------

THTTPSSocket::THTTPSSocket() : ReplyBuf(kTunnelHeaderArea) {}
THTTPSSocket::~THTTPSSocket() { StopThread(); }

void THTTPSSocket::HandleConnect() {
  const auto alive = Alive();
  TEventSocket::HandleConnect();
  if (alive.expired() || ProxyReady) return;
  ReplyLen = 0;
  const std::string target = ProxyResolve ? DestHost : AddressToText(DestIP.load());
  if (!SafeRequestTarget(target)) {
    RecordFailure(ERRCODE_RESOLVE);
    HandleConnectError();
    return;
  }
  SendStr("CONNECT " + target + ":" + std::to_string(DestPort) + " HTTP/1.0\r\n");
  SendStr("User-Agent: Mozilla/4.08 [en] (WinNT; U ;Nav)\r\n");
  if (ProxyAuth) {
    SendStr("Proxy-Authorization: Basic " + Base64Encode(ProxyUserID + ":" + ProxyPass) + "\r\n");
  }
  SendStr("\r\n");
}

void THTTPSSocket::HandleReceive() {
  if (ProxyReady) {
    TEventSocket::HandleReceive();
    return;
  }
  const std::uint8_t* data = RecvData;
  const std::uint32_t len = RecvLen;
  for (std::uint32_t i = 0; i < len; ++i) {
    if (ReplyLen >= ReplyBuf.size()) {
      // The header does not end within the area.
      RecordFailure(ERRCODE_HTTP_OVERFLOW);
      HandleError();
      return;
    }
    ReplyBuf[ReplyLen++] = data[i];
    if (!EndsHeader(ReplyBuf, ReplyLen)) continue;
    const std::string status = AsciiLower(StatusText(ReplyBuf.data(), ReplyLen));
    if (status != "200 connection established") {
      ErrorMsg = ErrorText(ErrorLanguage, ERRCODE_HTTP_STATUS) + status;
      HandleError();
      return;
    }
    ProxyReady = true;
    DeliverRest(data + i + 1, len - i - 1);
    return;
  }
}

// --- THTTPSocket -------------------------------------------------------------

THTTPSocket::THTTPSocket() : ReplyBuf(kExchangeArea) { reportTcpConnect_ = true; }
THTTPSocket::~THTTPSocket() { StopThread(); }

void THTTPSocket::HandleConnect() {
  const auto alive = Alive();
  TEventSocket::HandleConnect();  // OnConnect at once: the owner sends its request
  if (alive.expired()) return;
  ContentLength = 0;
  ReplyLen = 0;
}

void THTTPSocket::HandleReceive() {
  if (ProxyReady) {
    TEventSocket::HandleReceive();
    return;
  }
  const std::uint8_t* data = RecvData;
  const std::uint32_t len = RecvLen;
  for (std::uint32_t i = 0; i < len; ++i) {
    if (ReplyLen >= ReplyBuf.size()) {
      RecordFailure(ERRCODE_HTTP_OVERFLOW);
      HandleError();
      return;
    }
    ReplyBuf[ReplyLen++] = data[i];
    if (ContentLength == 0 && EndsHeader(ReplyBuf, ReplyLen)) {
      const std::string status = StatusText(ReplyBuf.data(), ReplyLen);
      const std::uint64_t announced = ContentLengthOf(
          std::string_view(reinterpret_cast<const char*>(ReplyBuf.data()), ReplyLen));
      if (status != "200 OK") {
        ErrorMsg = ErrorText(ErrorLanguage, ERRCODE_HTTP_STATUS) + status;
        HandleError();
        return;
      }
      if (announced + ReplyLen > kMaxExchange) {
        RecordFailure(ERRCODE_HTTP_OVERFLOW);
        HandleError();
        return;
      }
      ContentLength = static_cast<std::uint32_t>(announced);
      ReplyLen = 0;  // the body is gathered from the start of the area
    }
    if (ReplyLen == ContentLength) {
      ProxyReady = true;
      RecvData = ReplyBuf.data();
      RecvLen = ReplyLen;
      HandleReceive();
      return;  // bytes after the body are not part of this exchange
    }
  }
}

}  // namespace kestrava
