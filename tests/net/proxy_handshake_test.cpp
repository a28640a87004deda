// The proxy handshakes' state machines against byte tables: the requests
// each one sends, and how it judges the proxy's replies. Every reply is fed
// whole, one byte at a time and split at every point; the outcome must not
// depend on the split.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/ICQSock.h"
#include "net/ProxyHandshake.h"
#include "toolkit/bytes_hex.h"

namespace kestrava {
namespace {

using testing::Ip;

// Raw bytes from spaced hex.
std::string H(std::string_view hex) {
  // testing::Bytes turns the spaced hex into bytes. They are copied into a std::string so table
  // rows can join hex parts and text with +.
  const auto b = testing::Bytes(hex);
  return std::string(b.begin(), b.end());
}

// Copies a byte vector into a std::string so EXPECT_EQ can compare a machine's Body() with a row's
// text.
std::string Str(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Blocks joined with " | " in hex, so a failure shows every block.
std::string Blocks(const std::vector<std::vector<std::uint8_t>>& blocks) {
  // The separator goes only between blocks. An empty list gives an empty string, which is how the
  // tables write that nothing is sent.
  std::string out;
  for (const auto& b : blocks) out += (out.empty() ? "" : " | ") + testing::HexOf(b);
  return out;
}
// Joins blocks the same way for rows written as strings, so expected and actual blocks compare as
// the same text.
std::string Blocks(std::initializer_list<std::string> blocks) {
  std::string out;
  for (const auto& b : blocks) out += (out.empty() ? "" : " | ") + testing::HexOf(b);
  return out;
}

// What feeding a reply gave: the final status, the requests sent on the way,
// the bytes the handshake took in all, the failure.
struct Outcome {
  // Starts as More because an empty reply makes no blocks and feeds nothing, so the outcome reads
  // as still waiting with 0 bytes used.
  HandshakeStep::Status status = HandshakeStep::Status::More;
  std::vector<std::vector<std::uint8_t>> sent;
  // The sum of step.used over the blocks fed, compared with the row's count of reply bytes taken.
  std::size_t used = 0;
  int error = 0;
  std::string detail;
};

// Feeds `reply` in blocks of `chunk` bytes (0: whole) until the handshake
// ends; blocks after its end are not fed.
template <typename Machine>
Outcome Feed(Machine& m, const std::string& reply, std::size_t chunk, std::size_t splitAt = 0) {
  Outcome o;
  std::vector<std::string> blocks;
  // A split point gives exactly two blocks: the reply before that offset and the reply from it.
  // chunk is ignored then.
  if (splitAt != 0) {
    blocks = {reply.substr(0, splitAt), reply.substr(splitAt)};
  } else {
    // With chunk 0 the whole reply is one block. The size is kept at least 1 so an empty reply
    // cannot make the loop step by zero. A 10-byte reply gives ten blocks with chunk 1 and one
    // block with chunk 0.
    const std::size_t size = chunk == 0 ? std::max<std::size_t>(reply.size(), 1) : chunk;
    for (std::size_t i = 0; i < reply.size(); i += size) blocks.push_back(reply.substr(i, size));
  }
  for (const std::string& block : blocks) {
    const HandshakeStep step =
        m.Feed(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
    // A step may leave bytes of its block unused, since data after the reply belongs to the
    // connection. It may never claim more than it was given.
    EXPECT_LE(step.used, block.size());
    // Requests are appended in order across all blocks, so a split reply must give the same list
    // as a whole one.
    o.sent.insert(o.sent.end(), step.send.begin(), step.send.end());
    o.used += step.used;
    // Status, error and detail keep only the last step's values, the ones in force when feeding
    // stops.
    o.status = step.status;
    o.error = step.error;
    o.detail = step.detail;
    // Once the handshake is Done or Failed, later blocks are not fed. The bytes they hold are what
    // a row's used count leaves out.
    if (!step.More()) break;
    // While more is needed, the machine must have taken the whole block, or bytes it never saw
    // would be lost.
    EXPECT_EQ(step.used, block.size()) << "more needed takes the whole block";
  }
  return o;
}

using S = HandshakeStep::Status;

// One row of a handshake table: the request, what Start must send, and what feeding the reply must
// give for every split.
struct Case {
  const char* name;
  ProxyRequest request;
  std::string start;      // blocks of Start, as Blocks() shows them
  int startError;         // Start fails with this code (0: it does not)
  std::string reply;      // the proxy's bytes
  std::string sentOnWay;  // blocks sent while the reply is fed
  // The final status, which must be the same for every split.
  S status;
  std::size_t used;  // bytes of the reply taken
  // The error code of the last step, 0 when it did not fail.
  int error;
  // The last step's failure text. Only the HTTP status row sets it.
  std::string detail;
};

// Runs every case with every split of its reply.
template <typename Machine, typename Check>
void RunTable(const std::vector<Case>& cases, Check check) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pair is (chunk, split point). Every row runs whole with {0,0} and one byte at a time
    // with {1,0}.
    std::vector<std::pair<std::size_t, std::size_t>> splits{{0, 0}, {1, 0}};
    // Every split point of the short replies; a few of the long ones.
    const std::size_t step = c.reply.size() <= 512 ? 1 : c.reply.size() / 7;
    // Step 1 splits at each offset from 1 to size-1. The 8,193-byte HTTP reply gets step 1170,
    // giving the eight splits 1, 1171, … 8191.
    for (std::size_t at = 1; at < c.reply.size(); at += step) splits.push_back({0, at});
    for (const auto& [chunk, at] : splits) {
      SCOPED_TRACE("chunk " + std::to_string(chunk) + " split " + std::to_string(at));
      // A fresh machine for each split, so no state carries from one feeding pattern to the next.
      Machine m(c.request);
      const HandshakeStep start = m.Start();
      // A request that cannot be built fails in Start. break leaves the split loop, because every
      // split would only repeat the same Start.
      if (c.startError != 0) {
        EXPECT_TRUE(start.Failed());
        EXPECT_EQ(start.error, c.startError);
        EXPECT_TRUE(start.send.empty()) << "a request that does not fit is not sent";
        break;
      }
      // On failure ASSERT returns from RunTable, so the table's remaining rows are skipped too.
      ASSERT_TRUE(start.More());
      EXPECT_EQ(Blocks(start.send), c.start);
      const Outcome o = Feed(m, c.reply, chunk, at);
      EXPECT_EQ(o.status, c.status);
      EXPECT_EQ(Blocks(o.sent), c.sentOnWay);
      EXPECT_EQ(o.used, c.used);
      EXPECT_EQ(o.error, c.error);
      EXPECT_EQ(o.detail, c.detail);
      // Machine-specific checks run last, on the machine in its final state.
      check(c, m);
    }
  }
}

// Fills a ProxyRequest from positional fields. By default auth is off and user and pass are empty.
ProxyRequest Req(std::string host, std::uint16_t port, std::uint32_t ip, bool resolve,
                 bool auth = false, std::string user = {}, std::string pass = {}) {
  ProxyRequest r;
  r.destHost = std::move(host);
  r.destPort = port;
  r.destIP = ip;
  r.resolve = resolve;
  r.auth = auth;
  r.user = std::move(user);
  r.pass = std::move(pass);
  return r;
}

// An 8-byte reply that the SOCKS4 rows treat as granted. Each of those rows expects 8 bytes taken.
const std::string kGranted4 = H("00 5A 00 00 00 00 00 00");

TEST(Socks4Handshake, RequestsAndReplies) {
  const std::uint32_t ip = Ip(1, 2, 3, 4);
  // In the first row two bytes follow the 8-byte reply. used is 8, so they are left for the
  // connection.
  const std::vector<Case> cases = {
      {"plain form with the local address; bytes after the reply are the connection's",
       Req("login.icq.com", 5190, ip, false), Blocks({H("04 01 14 46 01 02 03 04 00")}), 0,
       kGranted4 + "AB", "", S::Done, 8, 0, ""},
      {"4A: address 0.0.0.1, then the name in a block of its own",
       Req("login.icq.com", 5190, ip, true),
       Blocks({H("04 01 14 46 00 00 00 01 00"), std::string("login.icq.com\0", 14)}), 0, kGranted4,
       "", S::Done, 8, 0, ""},
      {"a dotted destination goes out plain even when the proxy would resolve",
       Req("10.0.0.1", 80, ip, true), Blocks({H("04 01 00 50 0A 00 00 01 00")}), 0, kGranted4, "",
       S::Done, 8, 0, ""},
      {"something that only looks dotted is a name", Req("10.0.0.01", 80, ip, true),
       Blocks({H("04 01 00 50 00 00 00 01 00"), std::string("10.0.0.01\0", 10)}), 0, kGranted4, "",
       S::Done, 8, 0, ""},
      {"the user ID with ProxyAuth", Req("h", 80, ip, false, true, "bob"),
       Blocks({H("04 01 00 50 01 02 03 04 62 6F 62 00")}), 0, kGranted4, "", S::Done, 8, 0, ""},
      {"no user ID without ProxyAuth", Req("h", 80, ip, false, false, "bob"),
       Blocks({H("04 01 00 50 01 02 03 04 00")}), 0, kGranted4, "", S::Done, 8, 0, ""},
      {"refused with 91", Req("h", 80, ip, false), Blocks({H("04 01 00 50 01 02 03 04 00")}), 0,
       H("00 5B 00 00 00 00 00 00 FF"), "", S::Failed, 8, ERRCODE_SOCKS4_CONNECT, ""},
      {"a reply cut short needs more", Req("h", 80, ip, false),
       Blocks({H("04 01 00 50 01 02 03 04 00")}), 0, H("00 5A 00"), "", S::More, 3, 0, ""},
      {"a user ID over 247 bytes is not sent", Req("h", 80, ip, false, true, std::string(248, 'u')),
       "", ERRCODE_SOCKS4_CONNECT, "", "", S::Failed, 0, 0, ""},
  };
  // SentName must be true exactly when Start sent more than one block, which Blocks marks with
  // '|'. Once the handshake has ended, ResultCode must equal the reply's second byte.
  RunTable<Socks4Handshake>(cases, [](const Case& c, const Socks4Handshake& m) {
    EXPECT_EQ(m.SentName(), c.start.find('|') != std::string::npos);
    if (c.status != S::More) {
      EXPECT_EQ(m.ResultCode(), static_cast<std::uint8_t>(c.reply[1]));
    }
  });
}

TEST(Socks5Handshake, RequestsAndReplies) {
  const std::uint32_t ip = Ip(1, 2, 3, 4);
  // The connect request expected for Req("h", 5190, ip, false) once a method is chosen. Several
  // rows reuse it.
  const std::string connectIp = H("05 01 00 01 01 02 03 04 14 46");
  // A 10-byte reply that the rows treat as a successful connect. With the 2-byte method reply
  // before it, the first row takes 12 bytes and leaves the two trailing bytes.
  const std::string okIp4 = H("05 00 00 01 7F 00 00 01 12 34");
  // Row two takes 2 bytes of method choice, 2 of authentication reply and 11 of connect reply (5 +
  // "abcd" + 2), which is 15. The trailing X is left over.
  const std::vector<Case> cases = {
      {"no authentication, IPv4 reply, bytes after it are the connection's",
       Req("h", 5190, ip, false), Blocks({H("05 01 00")}), 0, H("05 00") + okIp4 + H("EE EE"),
       Blocks({connectIp}), S::Done, 12, 0, ""},
      {"user name and password, then a named destination and a domain-name reply",
       Req("icq.com", 5190, ip, true, true, "bob", "pass"), Blocks({H("05 01 02")}), 0,
       H("05 02  01 00  05 00 00 03 04") + "abcd" + H("00 50") + "X",
       Blocks(
           {H("01 03") + "bob" + H("04") + "pass", H("05 01 00 03 07") + "icq.com" + H("14 46")}),
       S::Done, 2 + 2 + 11, 0, ""},
      {"the proxy picks authentication though none was offered: the stored texts go",
       Req("h", 80, ip, false, false, "u", "pw"), Blocks({H("05 01 00")}), 0,
       H("05 02 01 00") + okIp4,
       Blocks({H("01 01") + "u" + H("02") + "pw", H("05 01 00 01 01 02 03 04 00 50")}), S::Done, 14,
       0, ""},
      {"IPv6 reply is 22 bytes long", Req("h", 5190, ip, false), Blocks({H("05 01 00")}), 0,
       H("05 00  05 00 00 04") + std::string(16, '\x01') + H("00 50 99"), Blocks({connectIp}),
       S::Done, 2 + 22, 0, ""},
      {"no acceptable method", Req("h", 5190, ip, false), Blocks({H("05 01 00")}), 0, H("05 FF 00"),
       "", S::Failed, 2, ERRCODE_SOCKS5_METHOD, ""},
      {"authentication refused", Req("h", 5190, ip, false, true, "u", "p"), Blocks({H("05 01 02")}),
       0, H("05 02 01 01"), Blocks({H("01 01 75 01 70")}), S::Failed, 4, ERRCODE_SOCKS5_AUTH, ""},
      {"connect refused (judged once the whole reply is in)", Req("h", 5190, ip, false),
       Blocks({H("05 01 00")}), 0, H("05 00 05 01 00 01 00 00 00 00 00 00"), Blocks({connectIp}),
       S::Failed, 12, ERRCODE_SOCKS5_CONNECT, ""},
      {"unknown address type fails at once", Req("h", 5190, ip, false), Blocks({H("05 01 00")}), 0,
       H("05 00 05 00 00 07 00 00"), Blocks({connectIp}), S::Failed, 6, ERRCODE_SOCKS5_CONNECT, ""},
      {"credentials too long are not sent",
       Req("h", 80, ip, false, true, std::string(200, 'u'), std::string(54, 'p')),
       Blocks({H("05 01 02")}), 0, H("05 02"), "", S::Failed, 2, ERRCODE_SOCKS5_AUTH, ""},
      {"a name over 249 bytes is not sent", Req(std::string(250, 'n'), 80, ip, true),
       Blocks({H("05 01 00")}), 0, H("05 00"), "", S::Failed, 2, ERRCODE_SOCKS5_CONNECT, ""},
  };
  // No extra checks: everything this machine reports is already in the Outcome.
  RunTable<Socks5Handshake>(cases, [](const Case&, const Socks5Handshake&) {});
}

TEST(HttpConnectHandshake, RequestsAndReplies) {
  const std::uint32_t ip = Ip(1, 2, 3, 4);
  // Sent as a block of its own after the request line in every CONNECT row.
  const std::string ua = "User-Agent: Mozilla/4.08 [en] (WinNT; U ;Nav)\r\n";
  // The first row expects used == ok.size(), so the DATA after the blank line stays with the
  // tunnel.
  const std::string ok = "HTTP/1.0 200 Connection established\r\nVia: x\r\n\r\n";
  const std::string refused = "HTTP/1.0 407 Proxy Authentication Required\r\n\r\n";
  // A refusal's detail is the status code and text in lower case. A header with no end fails after
  // 8,192 of its 8,193 bytes are taken.
  const std::vector<Case> cases = {
      {"the local address; the tunnel's first bytes follow the header", Req("h", 5190, ip, false),
       Blocks({"CONNECT 1.2.3.4:5190 HTTP/1.0\r\n", ua, "\r\n"}), 0, ok + "DATA", "", S::Done,
       ok.size(), 0, ""},
      {"the name, Basic credentials, status in any case",
       Req("icq.com", 443, ip, true, true, "u", "p"),
       Blocks(
           {"CONNECT icq.com:443 HTTP/1.0\r\n", ua, "Proxy-Authorization: Basic dTpw\r\n", "\r\n"}),
       0, "HTTP/1.1 200 CONNECTION ESTABLISHED\r\n\r\n", "", S::Done, 39, 0, ""},
      {"another status: failed with it, in lower case", Req("h", 80, ip, false),
       Blocks({"CONNECT 1.2.3.4:80 HTTP/1.0\r\n", ua, "\r\n"}), 0, refused + "X", "", S::Failed,
       refused.size(), ERRCODE_HTTP_STATUS, "407 proxy authentication required"},
      {"a header that never ends", Req("h", 80, ip, false),
       Blocks({"CONNECT 1.2.3.4:80 HTTP/1.0\r\n", ua, "\r\n"}), 0, std::string(8193, 'x'), "",
       S::Failed, 8192, ERRCODE_HTTP_OVERFLOW, ""},
      {"a destination that would change the request line", Req("h\r\nX: y", 80, ip, true), "",
       ERRCODE_RESOLVE, "", "", S::Failed, 0, 0, ""},
  };
  // No extra checks for CONNECT: the Outcome carries its result.
  RunTable<HttpConnectHandshake>(cases, [](const Case&, const HttpConnectHandshake&) {});
}

TEST(HttpReplyGatherer, HeaderThenBody) {
  struct ReplyCase {
    const char* name;
    std::string reply;
    S status;
    std::size_t used;
    int error;
    std::string detail;
    std::string body;
  };
  // 38 bytes (17 + 19 + 2), so the first row takes 41 bytes: the header and "abc", leaving "XYZ".
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n";
  // 42 header bytes and 65,500 body bytes; 4,294,967,306 read in 32 bits is 10.
  const std::string tooLong = "HTTP/1.0 200 OK\r\nContent-Length: 65500\r\n\r\n";
  // The row expects an overflow failure after the whole header is taken, not a 10-byte body.
  const std::string wrapped = "HTTP/1.0 200 OK\r\nContent-Length: 4294967306\r\n\r\n";
  // In the no-length row the 19-byte header is taken and the X after it is not.
  const ReplyCase cases[] = {
      {"body by its length; bytes after it are not taken", head + "abcXYZ", S::Done,
       head.size() + 3, 0, "", "abc"},
      {"no length: an empty body", "HTTP/1.0 200 OK\r\n\r\nX", S::Done, 19, 0, "", ""},
      {"body still coming", head + "ab", S::More, head.size() + 2, 0, "", ""},
      {"another status", "HTTP/1.0 404 Not Found\r\n\r\n", S::Failed, 26, ERRCODE_HTTP_STATUS,
       "404 Not Found", ""},
      {"header and body over 65,535 bytes", tooLong, S::Failed, tooLong.size(),
       ERRCODE_HTTP_OVERFLOW, "", ""},
      {"a length past 32 bits is no small length", wrapped, S::Failed, wrapped.size(),
       ERRCODE_HTTP_OVERFLOW, "", ""},
      {"a header that never ends", std::string(65537, 'x'), S::Failed, 65536, ERRCODE_HTTP_OVERFLOW,
       "", ""},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Fed whole, a byte at a time and in 7-byte blocks. There are no split points here, unlike
    // RunTable.
    for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      HttpReplyGatherer m;
      const Outcome o = Feed(m, c.reply, chunk);
      EXPECT_EQ(o.status, c.status);
      EXPECT_EQ(o.used, c.used);
      EXPECT_EQ(o.error, c.error);
      EXPECT_EQ(o.detail, c.detail);
      // The body is compared only when Done. A body still coming or a failure leaves nothing to
      // check.
      if (c.status == S::Done) {
        EXPECT_EQ(Str(m.Body()), c.body);
      }
    }
  }
}

}  // namespace
}  // namespace kestrava
