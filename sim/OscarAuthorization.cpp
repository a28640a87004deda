// The scripted server's contact lists and presence reports (in automatic
// mode, as real servers report a contact's arrival, status and departure to
// those who list it), and its authorization mode (see OscarServer.h):
// contact lists that need the contact's authorization, and the relay of
// typed (channel-4) messages with authorization requests and grants.
#include <algorithm>

#include "sim/OscarServer.h"
#include "sim/OscarServerInternal.h"

namespace kestrava::testing {

namespace {

constexpr std::uint8_t kTypeAuthRequest = 0x06;
constexpr std::uint8_t kTypeAuthGranted = 0x08;

std::uint32_t Be32(const Bytes& b, std::size_t pos) {
  if (pos + 4 > b.size()) return 0;
  return static_cast<std::uint32_t>(b[pos]) << 24 | static_cast<std::uint32_t>(b[pos + 1]) << 16 |
         static_cast<std::uint32_t>(b[pos + 2]) << 8 | b[pos + 3];
}

// A decimal UIN text; 0 when it is none.
std::uint32_t UinOf(const std::string& text) {
  if (text.empty() || text.size() > 10) return 0;
  std::uint64_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return 0;
    v = v * 10 + static_cast<std::uint64_t>(ch - '0');
  }
  return v > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(v);
}

// The byte-length texts of `data` from `pos` to its end.
std::vector<std::string> Text8List(const Bytes& data, std::size_t pos) {
  std::vector<std::string> out;
  while (pos < data.size()) {
    const std::size_t len = data[pos];
    if (pos + 1 + len > data.size()) break;
    out.emplace_back(data.begin() + static_cast<long>(pos + 1),
                     data.begin() + static_cast<long>(pos + 1 + len));
    pos += 1 + len;
  }
  return out;
}

// (04,07) on channel 4 from `from` carrying a TLV 0x0005 value as it is,
// after the sender's user-info block and with the cookie given, as real
// servers deliver it (request id 0x80000000).
Bytes TypedSnac(std::uint32_t from, const Bytes& value, const Bytes& senderInfo,
                std::uint32_t cookieHigh, std::uint32_t cookieLow) {
  ByteWriter body;
  body.Be32(cookieHigh).Be32(cookieLow).Be16(4).Text8(std::to_string(from)).Raw(senderInfo);
  body.Tlv(0x0005, value);
  return Snac(0x0004, 0x0007, body.Get(), 0, 0x80000000);
}

// The text of a request as the server restates it: its own fields, the flag
// "1", then the reason of the request sent (what follows its fifth 0xFE, or
// its last one when it has fewer; all of it when it has none).
std::string RestatedRequestText(const std::string& sent) {
  std::size_t at = 0;
  for (int i = 0; i < 5; ++i) {
    const std::size_t next = sent.find('\xFE', at);
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return "\xFE\xFE\xFE\xFE"
         "1\xFE" +
         sent.substr(at);
}

}  // namespace

bool OscarServer::Authorized(std::uint32_t owner, std::uint32_t watcher) const {
  std::lock_guard<std::mutex> lock(mu_);
  return owner == watcher || authorized_.count({owner, watcher}) > 0;
}

bool OscarServer::SeesPresence(std::uint32_t owner, std::uint32_t watcher) const {
  return !options_.authorizationRequired || owner == watcher ||
         authorized_.count({owner, watcher}) > 0;
}

void OscarServer::SetPresenceBlock(std::uint32_t uin, const Bytes& tlv) {
  std::lock_guard<std::mutex> lock(mu_);
  presenceBlocks_[uin] = tlv;
}

std::shared_ptr<OscarServer::Conn> OscarServer::ReadyConnectionOf(std::uint32_t uin) const {
  std::shared_ptr<Conn> found;
  for (const auto& [id, c] : conns_)
    if (c->open && c->role == OscarRole::Session && c->uin == uin && c->ready) found = c;
  return found;
}

bool OscarServer::HandleAuthorizationFrame(const std::shared_ptr<Conn>& c, const OscarFrame& f) {
  bool authorizationRequired;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!options_.autoMode) return false;
    authorizationRequired = options_.authorizationRequired;
  }
  if (f.IsSnac(0x0003, 0x0004)) {
    AddContacts(c, f);
    return true;
  }
  if (f.IsSnac(0x0003, 0x0005)) {
    std::lock_guard<std::mutex> lock(mu_);
    for (const std::string& uin : Text8List(f.data, 10)) c->watching.erase(UinOf(uin));
    return true;
  }
  if (f.IsSnac(0x0001, 0x001E)) {
    std::vector<std::shared_ptr<Conn>> watchers;
    {
      std::lock_guard<std::mutex> lock(mu_);
      auto tlvs = ReadTlvs(f.data, 10);
      if (tlvs.count(0x0006)) c->status = Be32(tlvs[0x0006], 0);
      if (tlvs.count(0x000C)) c->dcBlock = tlvs[0x000C];
      if (!c->ready) return true;
      for (const auto& [id, w] : conns_)
        if (w->open && w->ready && w->watching.count(c->uin)) watchers.push_back(w);
    }
    for (const auto& w : watchers) SendPresence(w, c, false);
    return true;
  }
  if (authorizationRequired && f.IsSnac(0x0004, 0x0006) && Be16At(f.data, 18) == 4) {
    RelayTyped(c, f);
    return true;
  }
  return false;
}

void OscarServer::AddContacts(const std::shared_ptr<Conn>& c, const OscarFrame& f) {
  const std::uint32_t requestId = Be32(f.data, 6);
  std::vector<std::string> refused;
  std::vector<std::shared_ptr<Conn>> online;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const std::string& text : Text8List(f.data, 10)) {
      const std::uint32_t uin = UinOf(text);
      if (SeesPresence(uin, c->uin)) {
        c->watching.insert(uin);
        if (auto x = ReadyConnectionOf(uin)) online.push_back(x);
      } else if (c->ready) {
        // Before the client is ready the refusal is not even told.
        refused.push_back(text);
      }
    }
  }
  for (const auto& x : online) SendPresence(c, x, false);
  if (refused.empty()) return;
  ByteWriter body;
  for (const std::string& text : refused) body.Text8(text);
  SendTo(c, 2, Snac(0x0003, 0x000A, body.Get(), 0, requestId));
}

void OscarServer::SendPresence(const std::shared_ptr<Conn>& to, const std::shared_ptr<Conn>& of,
                               bool placeholderFirst) {
  Bytes block;
  Bytes caps;
  std::uint32_t status;
  std::string uin;
  {
    std::lock_guard<std::mutex> lock(mu_);
    block = DcInfoOf(of);
    caps = of->capabilities;
    status = of->status;
    uin = std::to_string(of->uin);
  }
  if (placeholderFirst) SendTo(to, 2, PresenceSnac(uin, status, EmptyDcInfoTlv(), caps));
  SendTo(to, 2, PresenceSnac(uin, status, block, caps));
}

Bytes OscarServer::DcInfoOf(const std::shared_ptr<Conn>& c) const {
  auto set = presenceBlocks_.find(c->uin);
  if (set != presenceBlocks_.end()) return set->second;
  return c->dcBlock.empty() ? EmptyDcInfoTlv() : ByteWriter().Tlv(0x000C, c->dcBlock).Take();
}

void OscarServer::AuthorizationReady(const std::shared_ptr<Conn>& c) {
  std::vector<std::shared_ptr<Conn>> watchers;
  std::vector<Bytes> waiting;
  bool placeholderFirst;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!options_.autoMode) return;
    // The server that requires authorization first reports an all-zero
    // direct-connection block; the other reports the contact once.
    placeholderFirst = options_.authorizationRequired;
    for (const auto& [id, w] : conns_)
      if (w != c && w->open && w->ready && w->watching.count(c->uin) &&
          SeesPresence(c->uin, w->uin))
        watchers.push_back(w);
    auto it = stored_.find(c->uin);
    if (it != stored_.end()) {
      waiting = std::move(it->second);
      stored_.erase(it);
    }
  }
  for (const auto& w : watchers) SendPresence(w, c, placeholderFirst);
  for (const Bytes& snac : waiting) SendTo(c, 2, snac);
}

void OscarServer::AuthorizationClosed(const std::shared_ptr<Conn>& c) {
  std::vector<std::shared_ptr<Conn>> watchers;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!options_.autoMode || !c->ready) return;
    for (const auto& [id, w] : conns_)
      if (w != c && w->open && w->ready && w->watching.count(c->uin)) watchers.push_back(w);
  }
  for (const auto& w : watchers) SendTo(w, 2, OfflineSnac(std::to_string(c->uin)));
}

void OscarServer::Deliver(std::uint32_t to, const Bytes& snac, bool store) {
  std::shared_ptr<Conn> target;
  {
    std::lock_guard<std::mutex> lock(mu_);
    target = ReadyConnectionOf(to);
    if (!target) {
      if (store) stored_[to].push_back(snac);
      return;
    }
  }
  SendTo(target, 2, snac);
}

void OscarServer::RelayTyped(const std::shared_ptr<Conn>& c, const OscarFrame& f) {
  // (04,06): cookie 8, channel 4, recipient Text8, TLV 5 { from LE32, type,
  // flags, LNTS }, TLV 6 (store when offline).
  const Bytes& d = f.data;
  std::size_t pos = 20;
  if (pos >= d.size() || pos + 1 + d[pos] > d.size()) return;
  const std::string toText(d.begin() + static_cast<long>(pos + 1),
                           d.begin() + static_cast<long>(pos + 1 + d[pos]));
  pos += 1 + d[pos];
  auto tlvs = ReadTlvs(d, pos);
  const Bytes& value = tlvs[0x0005];
  if (value.size() < 8) return;
  const std::uint32_t to = UinOf(toText);
  const bool store = tlvs.count(0x0006) > 0;
  std::uint32_t from;
  Bytes senderInfo;
  {
    std::lock_guard<std::mutex> lock(mu_);
    from = c->uin;
    senderInfo = UserInfoBlock(c->status, DcInfoOf(c), c->capabilities);
  }
  // The sender's cookie as it came; the server's restatements carry one of
  // their own (0 for a request).
  const std::uint32_t cookieHigh = Be32(d, 10);
  const std::uint32_t cookieLow = Be32(d, 14);
  const std::uint8_t type = value[4];
  const Bytes sent = TypedSnac(from, value, senderInfo, cookieHigh, cookieLow);
  if (type == kTypeAuthGranted) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      authorized_.insert({from, to});
    }
    // As the granter's client sent it, then as the server restates it:
    // its own short block and an empty text.
    Deliver(to, sent, true);
    const Bytes restated = ByteWriter().Le32(from).U8(kTypeAuthGranted).U8(0).Le16(0).Take();
    Deliver(to, TypedSnac(from, restated, ServerUserInfoBlock(), 0x18F21A90, 0xE4CFDAAB), true);
    return;
  }
  Deliver(to, sent, store);
  if (type != kTypeAuthRequest) return;
  // A request once more as the server restates it: cookie 0, its own
  // fields before the reason.
  const std::string text(value.begin() + 8, value.end());
  const std::string reason = RestatedRequestText(text.substr(0, text.find('\0')));
  ByteWriter restated;
  restated.Le32(from).U8(kTypeAuthRequest).U8(0).Lnts(reason);
  Deliver(to, TypedSnac(from, restated.Get(), senderInfo, 0, 0), store);
}

}  // namespace kestrava::testing
