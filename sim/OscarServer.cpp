/*
 * Runs the scripted OSCAR server the tests use: it listens on a login port and a session port, and
 * one poll thread accepts connections, cuts each stream into FLAP frames, records them and answers
 * them. The login side answers a channel-1 login with the authorisation reply the options choose;
 * in auto mode it checks stored accounts and issues one-use cookies that the session side then
 * requires. The session side answers the start-up exchange, can pace channel-2 frames by per-class
 * rate levels, and in auto mode relays channel-1 messages between ready sessions. Shared tables
 * are guarded by mu_, and each connection's descriptor and sequence by its writeMu.
 */
#include "sim/OscarServer.h"

#include "sim/LoopbackListen.h"
#include "sim/OscarServerInternal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace kestrava::testing {

namespace {

// Key that AuthReplyFor XORs with the password TLV, byte i with entry i % 16, so passwords longer
// than 16 bytes reuse it from the start.
constexpr std::uint8_t kRoast[16] = {0xF3, 0x26, 0x81, 0xC4, 0x39, 0x86, 0xDB, 0x92,
                                     0x71, 0xA3, 0xB9, 0xE6, 0x53, 0x7A, 0x95, 0x7C};

}  // namespace

// Returns 0 instead of reading past the end, so callers that probe short frames get 0 rather than
// a fault.
std::uint16_t Be16At(const Bytes& b, std::size_t pos) {
  if (pos + 2 > b.size()) return 0;
  return static_cast<std::uint16_t>(b[pos] << 8 | b[pos + 1]);
}

// Reads type-length-value records from pos to the end. It stops at the first record whose declared
// length runs past the data, keeping what came before. emplace keeps the first value of a repeated
// type.
std::map<std::uint16_t, Bytes> ReadTlvs(const Bytes& data, std::size_t pos) {
  std::map<std::uint16_t, Bytes> out;
  while (pos + 4 <= data.size()) {
    std::uint16_t type = Be16At(data, pos);
    std::uint16_t len = Be16At(data, pos + 2);
    pos += 4;
    if (pos + len > data.size()) break;
    out.emplace(type, Bytes(data.begin() + static_cast<long>(pos),
                            data.begin() + static_cast<long>(pos + len)));
    pos += len;
  }
  return out;
}

Bytes OscarFrame::Raw() const { return Flap(channel, seq, data); }
std::uint16_t OscarFrame::Family() const { return Be16At(data, 0); }
std::uint16_t OscarFrame::SubType() const { return Be16At(data, 2); }
// Skips the 10-byte SNAC header (family, subtype, flags, request id); a frame holding the header
// alone or less yields an empty body.
Bytes OscarFrame::SnacBody() const {
  if (data.size() <= 10) return {};
  return Bytes(data.begin() + 10, data.end());
}

std::optional<MessageSend> ReadMessageSend(const OscarFrame& frame) {
  // Cookie 8, channel 1, recipient Text8, TLVs.
  const Bytes& d = frame.data;
  // 20 is the offset of the recipient's length byte: 10 bytes of SNAC header, 8 of cookie, 2 of
  // channel; the channel word itself sits at 18.
  const std::size_t at = 10 + 8 + 2;
  if (!frame.IsSnac(0x0004, 0x0006) || Be16At(d, at - 2) != 1 || at >= d.size() ||
      at + 1 + d[at] > d.size())
    return std::nullopt;
  MessageSend m;
  m.to.assign(d.begin() + static_cast<long>(at + 1), d.begin() + static_cast<long>(at + 1 + d[at]));
  auto tlvs = ReadTlvs(d, at + 1 + d[at]);
  // operator[] yields an empty value when TLV 2 is absent, which gives no inner TLVs and so the
  // nullopt below.
  auto inner = ReadTlvs(tlvs[0x0002], 0);
  const auto text = inner.find(0x0101);
  if (text == inner.end() || text->second.size() < 4) return std::nullopt;
  m.charset = Be16At(text->second, 0);
  // The first 4 bytes of TLV 0x0101 are the character set (read above) and a second word that is
  // skipped.
  m.text.assign(text->second.begin() + 4, text->second.end());
  return m;
}

OscarServer::OscarServer() = default;

OscarServer::~OscarServer() { Stop(); }

bool OscarServer::Start(std::uint16_t loginPort, std::uint16_t sessionPort) {
  return StartOn("127.0.0.1", loginPort, sessionPort);
}

bool OscarServer::StartOn(const std::string& address, std::uint16_t loginPort,
                          std::uint16_t sessionPort) {
  // A running poll thread means the server is already started; listeners are not reopened.
  if (thread_.joinable()) return false;
  bindAddress_ = address;
  // The port actually bound is written to loginPort_ (likewise sessionPort_ below), so a requested
  // port of 0 can yield an assigned one.
  loginFd_ = ListenOnAddress(address.c_str(), loginPort, loginPort_, 16);
  sessionFd_ = ListenOnAddress(address.c_str(), sessionPort, sessionPort_, 16);
  if (loginFd_ < 0 || sessionFd_ < 0 || !TestWakePair(wakeFds_)) {
    // Stop closes whichever of the listeners and the wake pair did open, leaving the object ready
    // for another Start.
    Stop();
    return false;
  }
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void OscarServer::Stop() {
  // The thread is stopped and joined before any descriptor is closed, so none is closed while
  // poll() still watches it.
  stop_ = true;
  Wake();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& [id, c] : conns_) {
    TestCloseSocket(c->fd);
    c->fd = -1;
    c->open = false;
  }
  conns_.clear();
  for (int* fd : {&loginFd_, &sessionFd_}) {
    TestCloseSocket(*fd);
    *fd = -1;
  }
  TestCloseWakePair(wakeFds_);
}

void OscarServer::SetOptions(const OscarServerOptions& options) {
  std::lock_guard<std::mutex> lock(mu_);
  options_ = options;
}

OscarServerOptions OscarServer::Options() const {
  std::lock_guard<std::mutex> lock(mu_);
  return options_;
}

void OscarServer::AddAccount(std::uint32_t uin, const std::string& password) {
  std::lock_guard<std::mutex> lock(mu_);
  accounts_[uin] = password;
}

std::vector<OscarFrame> OscarServer::Frames() const {
  std::lock_guard<std::mutex> lock(mu_);
  return frames_;
}

std::size_t OscarServer::FrameCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return frames_.size();
}

std::vector<OscarFrame> OscarServer::FramesOf(OscarRole role) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<OscarFrame> out;
  for (const auto& f : frames_)
    if (f.role == role) out.push_back(f);
  return out;
}

std::vector<int> OscarServer::Connections(OscarRole role) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<int> out;
  for (const auto& [id, c] : conns_)
    if (c->role == role) out.push_back(id);
  return out;
}

bool OscarServer::IsOpen(int conn) const {
  auto c = Find(conn);
  return c && c->open;
}

int OscarServer::ConnectionOf(std::uint32_t uin) const {
  std::lock_guard<std::mutex> lock(mu_);
  // conns_ is ordered by id, so the newest open, ready session of that UIN wins; 0 means none.
  int found = 0;
  for (const auto& [id, c] : conns_)
    if (c->open && c->role == OscarRole::Session && c->uin == uin && c->ready) found = id;
  return found;
}

void OscarServer::ClearFrames() {
  std::lock_guard<std::mutex> lock(mu_);
  frames_.clear();
}

// Counts connections whether or not they are still open; 0 when none of that role was ever
// accepted.
int OscarServer::LastConnection(OscarRole role) const {
  std::lock_guard<std::mutex> lock(mu_);
  int last = 0;
  for (const auto& [id, c] : conns_)
    if (c->role == role) last = id;
  return last;
}

std::shared_ptr<OscarServer::Conn> OscarServer::Find(int conn) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = conns_.find(conn);
  return it == conns_.end() ? nullptr : it->second;
}

bool OscarServer::SendRaw(int conn, const Bytes& bytes) {
  auto c = Find(conn);
  if (!c) return false;
  // Holding writeMu for the whole loop keeps two senders' bytes from interleaving and stops
  // ReadFrom from closing the descriptor mid-send.
  std::lock_guard<std::mutex> lock(c->writeMu);
  if (!c->open || c->fd < 0) return false;
  std::size_t off = 0;
  while (off < bytes.size()) {
    const long n = TestSend(c->fd, bytes.data() + off, bytes.size() - off);
    // A send interrupted by a signal is retried; any other failure, or a zero-byte send, abandons
    // the rest of the frame.
    if (n < 0 && TestInterrupted()) continue;
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

bool OscarServer::SendTo(const std::shared_ptr<Conn>& c, std::uint8_t channel,
                         const Bytes& payload) {
  std::uint16_t seq;
  {
    std::lock_guard<std::mutex> lock(c->writeMu);
    // The 16-bit FLAP sequence is per connection and wraps from 0xFFFF to 0.
    seq = c->seq++;
  }
  return SendRaw(c->id, Flap(channel, seq, payload));
}

bool OscarServer::SendFrame(int conn, std::uint8_t channel, const Bytes& payload) {
  auto c = Find(conn);
  return c && SendTo(c, channel, payload);
}

void OscarServer::CloseConnection(int conn) {
  auto c = Find(conn);
  if (!c) return;
  std::lock_guard<std::mutex> lock(c->writeMu);
  // Shut down only; the server thread closes the descriptor when it sees
  // the end of the stream, so no descriptor is closed under a poll().
  if (c->fd >= 0) shutdown(c->fd, kTestShutdownBoth);
  Wake();
}

void OscarServer::Wake() { TestWake(wakeFds_); }

void OscarServer::Run() {
  // The descriptor list is rebuilt each pass because connections come and go; the 200 ms timeout
  // lets stop_ be seen even without a wake.
  while (!stop_) {
    std::vector<pollfd> fds;
    // Holds the connections polled this pass, so entry i matches fds[i + 3] and stays alive even
    // if removed meanwhile.
    std::vector<std::shared_ptr<Conn>> order;
    fds.push_back(TestPollIn(wakeFds_[0]));
    fds.push_back(TestPollIn(loginFd_));
    fds.push_back(TestPollIn(sessionFd_));
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (auto& [id, c] : conns_) {
        if (!c->open || c->fd < 0) continue;
        fds.push_back(TestPollIn(c->fd));
        order.push_back(c);
      }
    }
    int n = TestPoll(fds.data(), fds.size(), 200);
    // A poll error other than an interrupted call ends the thread.
    if (n < 0 && !TestInterrupted()) break;
    if (n <= 0) continue;
    if (fds[0].revents) TestDrainWake(wakeFds_);
    if (fds[1].revents & POLLIN) AcceptOn(loginFd_, OscarRole::Login);
    if (fds[2].revents & POLLIN) AcceptOn(sessionFd_, OscarRole::Session);
    for (std::size_t i = 0; i < order.size(); ++i)
      if (fds[i + 3].revents) ReadFrom(order[i]);
  }
}

void OscarServer::AcceptOn(int listenFd, OscarRole role) {
  int fd = TestAccept(listenFd);
  if (fd < 0) return;
  TestSetNoDelay(fd);
  auto c = std::make_shared<Conn>();
  c->fd = fd;
  c->role = role;
  bool hello;
  {
    std::lock_guard<std::mutex> lock(mu_);
    c->id = nextConn_++;
    conns_[c->id] = c;
    hello = options_.sendHello;
  }
  // The hello goes out only after the connection is registered, so its id already shows in
  // Connections().
  if (hello) SendTo(c, 1, HelloPayload());
}

void OscarServer::ReadFrom(const std::shared_ptr<Conn>& c) {
  // One read takes at most 64 KiB; a longer frame is assembled across reads in pending.
  std::uint8_t buf[65536];
  const long n = TestRecv(c->fd, buf, sizeof buf);
  // End of stream or error: the descriptor is closed under writeMu so concurrent senders see fd -1
  // and stop.
  if (n <= 0) {
    {
      std::lock_guard<std::mutex> lock(c->writeMu);
      c->open = false;
      TestCloseSocket(c->fd);
      c->fd = -1;
    }
    AuthorizationClosed(c);
    return;
  }
  c->pending.insert(c->pending.end(), buf, buf + n);
  for (;;) {
    if (c->pending.size() < 6) return;
    // A FLAP header is 6 bytes: marker, channel, BE16 sequence, BE16 payload length. With 10 bytes
    // pending and a length of 6, 12 are needed, so it waits for more.
    std::size_t len = Be16At(c->pending, 4);
    if (c->pending.size() < 6 + len) return;
    OscarFrame f;
    f.conn = c->id;
    f.role = c->role;
    f.channel = c->pending[1];
    f.seq = Be16At(c->pending, 2);
    f.data.assign(c->pending.begin() + 6, c->pending.begin() + 6 + static_cast<long>(len));
    c->pending.erase(c->pending.begin(), c->pending.begin() + 6 + static_cast<long>(len));
    if (!AdmitByRate(c, f)) {
      // A rate close clears pending, which ends the loop; otherwise a dropped frame just gives way
      // to the next one.
      if (c->pending.empty() || c->fd < 0) return;
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      frames_.push_back(f);
    }
    HandleFrame(c, f);
    // The test hook runs after the server's own answer, so it sees the frame once any reply has
    // been sent.
    if (OnFrame) OnFrame(*this, f);
  }
}

void OscarServer::HandleFrame(const std::shared_ptr<Conn>& c, const OscarFrame& f) {
  if (f.channel == 4) {
    // The client's good-bye: the server closes its side.
    CloseConnection(c->id);
    return;
  }
  if (c->role == OscarRole::Login) HandleLoginFrame(c, f);
  else HandleSessionFrame(c, f);
}

// Called with mu_ held by HandleLoginFrame. The TLVs start at 4, after the FLAP version word; TLV
// 1 is the UIN and TLV 2 the password.
Bytes OscarServer::AuthReplyFor(const OscarFrame& loginFrame, std::uint32_t& uinOut) {
  auto tlvs = ReadTlvs(loginFrame.data, 4);
  std::string uin = ToText(tlvs[0x0001]);
  std::string address = options_.sessionAddress.empty()
                            ? bindAddress_ + ":" + std::to_string(sessionPort_)
                            : options_.sessionAddress;
  uinOut = 0;
  if (options_.autoMode) {
    std::uint32_t number = 0;
    // The UIN is read as decimal: "123" gives 1*100 + 2*10 + 3 = 123.
    for (char ch : uin) number = number * 10 + static_cast<std::uint32_t>(ch - '0');
    const Bytes& roasted = tlvs[0x0002];
    std::string plain;
    for (std::size_t i = 0; i < roasted.size(); ++i)
      plain += static_cast<char>(roasted[i] ^ kRoast[i % 16]);
    auto it = accounts_.find(number);
    if (uin.empty() || it == accounts_.end() || it->second != plain) return AuthBadPassword(uin);
    // Each success gets a distinct cookie, such as "COOKIE-123-1" for the first; it maps to the
    // UIN until a session presents it.
    std::string cookie = "COOKIE-" + uin + "-" + std::to_string(++cookieCounter_);
    cookies_[cookie] = number;
    uinOut = number;
    return AuthSuccess(uin, address, FromText(cookie));
  }
  switch (options_.authMode) {
    // An empty reply makes HandleLoginFrame send nothing, leaving the client waiting.
    case AuthMode::None: return {};
    case AuthMode::Success: return AuthSuccess(uin, address, options_.cookie);
    case AuthMode::Lead008E:
      return AuthSuccessLead008E(uin, address, options_.cookie, FromText("lead-value"));
    case AuthMode::BadPassword: return AuthBadPassword(uin);
    case AuthMode::TooOften: return AuthTooOften(uin);
    case AuthMode::Malformed: return ByteWriter().Tlv(0x0002, uin).Tlv(0x0005, address).Take();
    case AuthMode::CookieType7: return AuthWithCookieType(uin, address, 0x0007, options_.cookie);
    case AuthMode::PortZero: return AuthSuccess(uin, "127.0.0.1:0", options_.cookie);
    case AuthMode::Custom: return options_.customAuthReply;
    case AuthMode::Refused: return AuthRefused(uin, options_.refusalReason);
  }
  return {};
}

void OscarServer::HandleLoginFrame(const std::shared_ptr<Conn>& c, const OscarFrame& f) {
  if (f.channel != 1 || f.data.size() <= 4) return;
  Bytes reply;
  bool closeAfter;
  std::uint32_t uin = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    reply = AuthReplyFor(f, uin);
    closeAfter = options_.closeAfterAuthReply;
  }
  // Skipping empty replies also skips closeAfterAuthReply.
  if (reply.empty()) return;
  SendTo(c, 4, reply);
  if (closeAfter) CloseConnection(c->id);
}

void OscarServer::HandleSessionFrame(const std::shared_ptr<Conn>& c, const OscarFrame& f) {
  bool startup, autoMode;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Auto mode implies the start-up exchange even when sessionStartup is off.
    startup = options_.sessionStartup || options_.autoMode;
    autoMode = options_.autoMode;
  }
  if (f.channel == 1 && f.data.size() > 4) {
    if (autoMode) {
      auto tlvs = ReadTlvs(f.data, 4);
      bool known;
      {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = cookies_.find(ToText(tlvs[0x0006]));
        known = it != cookies_.end();
        if (known) {
          c->uin = it->second;
          // Erasing the cookie makes it good for one session only; a second use is refused and
          // closed.
          cookies_.erase(it);
        }
      }
      // Closed outside the lock: CloseConnection takes it again.
      if (!known) {
        CloseConnection(c->id);
        return;
      }
    }
    if (startup) SendTo(c, 2, FamiliesSnac());
    return;
  }
  // Frames other than the login on channels 1 and 4 get no answer unless start-up answers are
  // enabled.
  if (f.channel != 2 || !startup) return;
  if (f.IsSnac(0x0002, 0x0004)) {
    std::lock_guard<std::mutex> lock(mu_);
    // TLV 5 of (02,04) holds the client's capabilities; RelayMessage repeats them in the block
    // before messages it relays from this client.
    c->capabilities = ReadTlvs(f.data, 10)[0x0005];
    return;
  }
  if (HandleAuthorizationFrame(c, f)) return;
  if (f.IsSnac(0x0001, 0x0017)) {
    SendTo(c, 2, VersionsSnac());
    SendTo(c, 2, MotdSnac());
  } else if (f.IsSnac(0x0001, 0x0006)) {
    bool limiter, longLayout;
    {
      std::lock_guard<std::mutex> lock(mu_);
      limiter = options_.rateLimiter;
      longLayout = options_.rateInfoWithLastTime;
      if (limiter) {
        // Levels count from the announcement, before the client can see it.
        const std::uint32_t now = RateNow();
        c->rates.clear();
        for (const RateClassParams& p : {GenerousClass1(), ClassicMessageClass()})
          c->rates.push_back({p, p.current, now});
      }
    }
    SendTo(c, 2, limiter ? RateInfoSnacClassic(longLayout) : RateInfoSnac());
  } else if (f.IsSnac(0x0009, 0x0002)) {
    SendTo(c, 2, PrivacyRightsSnac());
  } else if (f.IsSnac(0x0001, 0x0002)) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Only after (01,02) does ConnectionOf find this session as a message target.
      c->ready = true;
    }
    AuthorizationReady(c);
  } else if (f.IsSnac(0x0004, 0x0006) && autoMode) {
    RelayMessage(c, f);
  }
}

void OscarServer::RelayMessage(const std::shared_ptr<Conn>& c, const OscarFrame& f) {
  // (04,06): cookie 8, channel 2, recipient Text8, TLVs.
  const Bytes& d = f.data;
  std::size_t pos = 10;
  // 11 bytes past the header: cookie 8, channel 2, recipient length 1.
  if (pos + 11 > d.size()) return;
  std::uint32_t cookieHigh =
      static_cast<std::uint32_t>(d[pos] << 24 | d[pos + 1] << 16 | d[pos + 2] << 8 | d[pos + 3]);
  std::uint32_t cookieLow = static_cast<std::uint32_t>(d[pos + 4] << 24 | d[pos + 5] << 16 |
                                                       d[pos + 6] << 8 | d[pos + 7]);
  std::uint16_t channel = Be16At(d, pos + 8);
  pos += 10;
  std::size_t len = d[pos];
  // Only channel-1 sends are relayed; others get no reply at all.
  if (pos + 1 + len > d.size() || channel != 1) return;
  std::string to(d.begin() + static_cast<long>(pos + 1),
                 d.begin() + static_cast<long>(pos + 1 + len));
  pos += 1 + len;
  auto tlvs = ReadTlvs(d, pos);
  std::uint32_t toUin = 0;
  // Same decimal reading as the login UIN; a UIN with no ready session gives target 0.
  for (char ch : to) toUin = toUin * 10 + static_cast<std::uint32_t>(ch - '0');
  int target = ConnectionOf(toUin);
  std::uint32_t fromUin;
  Bytes senderCaps;
  {
    std::lock_guard<std::mutex> lock(mu_);
    fromUin = c->uin;
    senderCaps = c->capabilities;
  }
  if (target == 0) {
    // Recipient offline: an error reply (04,01) with code 4 (not logged on).
    SendTo(c, 2, Snac(0x0004, 0x0001, ByteWriter().Be16(0x0004).Get()));
    return;
  }
  // The message TLV goes as the sender wrote it, character set and text
  // bytes included, after a user-info block with the sender's own
  // capabilities: so both captured servers relay (one of them rewrites line
  // ends and strips what looks like markup in the text, which no test needs).
  SendFrame(target, 2,
            RelayedPlainMessage(std::to_string(fromUin), tlvs[0x0002], cookieHigh, cookieLow,
                                UserInfoBlock(0, DcInfoTlv(0x7F000001, 42100, 0), senderCaps)));
  SendTo(
      c, 2,
      Snac(0x0004, 0x000C, ByteWriter().Be32(cookieHigh).Be32(cookieLow).Be16(1).Text8(to).Get()));
}

std::uint32_t OscarServer::RateNow() const {
  // A test clock makes levels deterministic. The steady clock is cut to 32 bits of milliseconds,
  // and the unsigned now - last below stays right across that wrap.
  if (options_.rateClock) return options_.rateClock();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

bool OscarServer::AdmitByRate(const std::shared_ptr<Conn>& c, const OscarFrame& f) {
  bool closeIt = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Pacing applies to channel-2 frames only, and only once (01,06) has filled rates.
    if (!options_.rateLimiter || c->rates.empty() || f.channel != 2) return true;
    // The message send is in the message class, everything else in class 1.
    const std::uint16_t id = f.IsSnac(0x0004, 0x0006) ? 2 : 1;
    auto it = std::find_if(c->rates.begin(), c->rates.end(),
                           [id](const Conn::RateState& r) { return r.params.id == id; });
    if (it == c->rates.end()) return true;
    const std::uint32_t now = RateNow();
    const std::uint64_t window = std::max<std::uint32_t>(it->params.window, 1);
    // A moving average of the gap between frames: with window 20, level 4100 and 100 ms since the
    // last frame, (19*4100 + 100)/20 = 3900. That is below limit 4000, so the frame is dropped,
    // but not below disconnect 3000, so the connection stays. A window of 0 counts as 1, making
    // the level the gap itself.
    const std::uint64_t level = ((window - 1) * it->level + (now - it->last)) / window;
    // The level never rises above the class's max, so a long pause cannot bank unlimited credit.
    it->level = static_cast<std::uint32_t>(std::min<std::uint64_t>(level, it->params.max));
    it->last = now;
    if (it->level >= it->params.limit) return true;
    dropped_.push_back(f);
    if (it->level < it->params.disconnect) {
      rateClosed_.push_back(c->id);
      closeIt = true;
    }
  }
  if (closeIt) {
    // Nothing more of this connection is read.
    CloseConnection(c->id);
    // Clearing pending discards frames already received, and makes ReadFrom's loop stop.
    c->pending.clear();
  }
  return false;
}

std::vector<OscarFrame> OscarServer::DroppedFrames() const {
  std::lock_guard<std::mutex> lock(mu_);
  return dropped_;
}

std::vector<int> OscarServer::RateClosedConnections() const {
  std::lock_guard<std::mutex> lock(mu_);
  return rateClosed_;
}

bool OscarServer::SendRateNotice(int conn, std::uint16_t code, std::uint16_t classId,
                                 std::uint32_t level) {
  auto c = Find(conn);
  if (!c) return false;
  RateClassParams params;
  bool longLayout;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = std::find_if(c->rates.begin(), c->rates.end(),
                           [classId](const Conn::RateState& r) { return r.params.id == classId; });
    if (it == c->rates.end()) return false;
    // The stored level and time are replaced, so later frames are measured from the level
    // announced here.
    it->level = level;
    it->last = RateNow();
    params = it->params;
    // The notice carries the forced level as the class's current level; the other parameters are
    // the ones announced at start-up.
    params.current = level;
    longLayout = options_.rateInfoWithLastTime;
  }
  return SendTo(c, 2, RateChangeSnac(code, params, longLayout));
}

}  // namespace kestrava::testing
