// Writes the fuzz targets' seed inputs: a few valid frames, packets, messages
// and texts per target, in each target's input layout, built with the
// scripted server's packet builders (sim/) and the toolkit's peer-packet
// builders, and of the frames captured from real servers and a real client
// (tests/data/oscar-captures). The seeds are kept under
// fuzz/<area>/corpus/<target>/seed-*; rerun this after changing a harness's
// input layout or a capture:
//   build/fuzz/kestrava_fuzz_seeds fuzz
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/OscarPackets.h"
#include "support/oscar_captures.h"
#include "toolkit/DcCrypt.h"
#include "toolkit/PacketBuffer.h"
#include "toolkit/PeerPackets.h"

namespace {

using namespace kestrava::testing;
namespace fs = std::filesystem;

constexpr std::string_view kOwner = "424242";  // the bot fuzzer's owner
constexpr std::uint32_t kDirectOwnUin = 1234567;
constexpr std::uint32_t kDirectPeerUin = 7654321;

fs::path g_root;
int g_written = 0;

void Write(std::string_view area, std::string_view target, std::string_view name,
           const Bytes& bytes) {
  const fs::path folder = g_root / area / "corpus" / target;
  fs::create_directories(folder);
  std::ofstream out(folder / ("seed-" + std::string(name)), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
    std::exit(1);
  }
  ++g_written;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Utf16Be(std::string_view ascii) {
  ByteWriter w;
  for (char c : ascii) w.Be16(static_cast<unsigned char>(c));
  return w.Take();
}

// ---- the ICQ session ------------------------------------------------------

// fuzz_icq_frames: a flags byte (1: signed on, 2: plain text conversion),
// then frames as [channel][length BE16][data].
Bytes Frames(std::uint8_t flags, std::initializer_list<std::pair<std::uint8_t, Bytes>> frames) {
  ByteWriter w;
  w.U8(flags);
  for (const auto& [channel, data] : frames) w.U8(channel).Be16(data.size()).Raw(data);
  return w.Take();
}

// The captures of real servers and a real client (tests/data/oscar-captures).
const std::vector<Capture>& Captures() {
  static const std::vector<Capture> captures = [] {
    std::string error;
    std::vector<Capture> read = ReadCaptures(OscarCapturesFolder(), &error);
    if (!error.empty() || read.empty()) {
      std::fprintf(stderr, "captures: %s\n", error.empty() ? "none found" : error.c_str());
      std::exit(1);
    }
    return read;
  }();
  return captures;
}

// A capture's name without ".txt".
std::string Stem(const Capture& c) { return fs::path(c.name).stem().string(); }

// The frames a server sent on one captured connection.
std::vector<CapturedFrame> ServerFrames(const Capture& c, int conn) {
  std::vector<CapturedFrame> out;
  for (const CapturedFrame& f : c.frames)
    if (f.conn == conn && f.FromServer()) out.push_back(f);
  return out;
}

void IcqFrames() {
  const std::string_view t = "fuzz_icq_frames";
  Write("icq", t, "startup-exchange",
        Frames(0, {{1, HelloPayload()},
                   {2, FamiliesSnac()},
                   {2, VersionsSnac()},
                   {2, RateInfoSnacClassic(true)},
                   {2, MotdSnac()},
                   {2, PrivacyRightsSnac()}}));
  Write("icq", t, "auth-success",
        Frames(0, {{4, AuthSuccess("123456", "127.0.0.1:5190", FromText("cookie-bytes"))}}));
  Write("icq", t, "auth-refused", Frames(0, {{4, AuthRefused("123456", 0x0018)}}));
  Write("icq", t, "plain-message",
        Frames(1, {{2, IncomingPlainMessage(kOwner, FromText("list 9"))}}));
  Write("icq", t, "plain-message-utf16",
        Frames(3, {{2, IncomingPlainMessage(kOwner, Utf16Be("help"), 2)}}));
  Ch2Message advanced;
  advanced.fromUin = std::string(kOwner);
  advanced.tail = ByteWriter().Lnts("{\\rtf1 status}").Be32(0).Be32(0x00FFFFFF).Take();
  Write("icq", t, "advanced-message", Frames(3, {{2, IncomingAdvancedMessage(advanced)}}));
  Write("icq", t, "typed-message",
        Frames(1, {{2, IncomingTypedMessage(kOwner, 0x0001, ByteWriter().Lnts("info 1").Get())},
                   {2, IncomingTypedMessage(kOwner, 0x0004,
                                            ByteWriter().Lnts("desc\xFEhttp://h/").Get())}}));
  Write("icq", t, "presence",
        Frames(1, {{2, OnlineSnac(kOwner, {ByteWriter().TlvBe32(0x0006, 0x00000001).Take()})},
                   {2, OfflineSnac(kOwner)}}));
  Write(
      "icq", t, "offline-message",
      Frames(1, {{2, MetaReply(123456, 0x0041, 2,
                               OfflineMessageBody(424242, 2026, 12, 17, 12, 0, 0x0001, "help"))}}));
  Write("icq", t, "rate-notice",
        Frames(1, {{2, RateChangeSnac(2, ClassicMessageClass(), true)}, {5, {}}, {4, {}}}));
  // Every connection a real server sent frames on: a login connection (no
  // SNACs) read while logging in, a session signed on.
  for (const Capture& c : Captures()) {
    for (int conn : ConnectionsOf(c)) {
      const std::vector<CapturedFrame> frames = ServerFrames(c, conn);
      if (frames.empty()) continue;
      const bool session = std::any_of(frames.begin(), frames.end(),
                                       [](const CapturedFrame& f) { return f.channel == 2; });
      ByteWriter w;
      w.U8(session ? 1 : 0);
      for (const CapturedFrame& f : frames) w.U8(f.channel).Be16(f.payload.size()).Raw(f.payload);
      Write("icq", t, "capture-" + Stem(c) + "-" + std::to_string(conn), w.Take());
    }
  }
}

void IcqReassembly() {
  const std::string_view t = "fuzz_icq_reassembly";
  const Bytes stream =
      Join({Flap(1, 1, HelloPayload()), Flap(2, 2, FamiliesSnac()),
            Flap(2, 3, IncomingPlainMessage(kOwner, FromText("help"))), Flap(5, 4, {})});
  // The first byte chooses the chunk size: 1 + byte % 64.
  Write("icq", t, "frames-bytewise", Join({{0}, stream}));
  Write("icq", t, "frames-in-13s", Join({{12}, stream}));
  Write("icq", t, "frames-in-64s", Join({{63}, stream}));
  Write("icq", t, "signoff", Join({{7}, Flap(4, 9, AuthBadPassword("123456"))}));
  // Each capture's server frames as one stream, in chunks of 13.
  for (const Capture& c : Captures()) {
    ByteWriter w;
    w.U8(12);
    std::uint16_t seq = 1;
    for (const CapturedFrame& f : c.frames)
      if (f.FromServer()) w.Raw(Flap(f.channel, seq++, f.payload));
    if (seq > 1) Write("icq", t, "capture-" + Stem(c), w.Take());
  }
}

// A gateway packet: length, version 0x0443, type, 8 bytes, payload.
Bytes GatewayPacket(std::uint16_t type, const Bytes& payload) {
  return ByteWriter()
      .Be16(payload.size() + 12)
      .Be16(0x0443)
      .Be16(type)
      .Zeros(8)
      .Raw(payload)
      .Take();
}

void IcqGateway() {
  const std::string_view t = "fuzz_icq_gateway";
  // The hello reply: 6 bytes after the type, the 16-byte session id, the
  // host as a BE16-length text, the port least significant byte first.
  const Bytes helloPayload = ByteWriter()
                                 .Raw({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC,
                                       0xBA, 0x98, 0x76, 0x54, 0x32, 0x10})
                                 .Text16("gw.example:8080")
                                 .Le16(443)
                                 .Take();
  Write("icq", t, "hello",
        ByteWriter()
            .Be16(helloPayload.size() + 10)
            .Be16(0x0443)
            .Be16(2)
            .Zeros(6)
            .Raw(helloPayload)
            .Take());
  Write("icq", t, "data-frames",
        Join({GatewayPacket(5, Flap(1, 1, HelloPayload())),
              GatewayPacket(5, Flap(2, 2, IncomingPlainMessage(kOwner, FromText("help"))))}));
  // The server frames of a captured session, one data packet each.
  for (const Capture& c : Captures()) {
    const std::vector<int> conns = ConnectionsOf(c);
    if (c.name != "server-a-authorization.txt" || conns.size() < 4) continue;
    ByteWriter w;
    std::uint16_t seq = 1;
    for (const CapturedFrame& f : ServerFrames(c, conns[3]))
      w.Raw(GatewayPacket(5, Flap(f.channel, seq++, f.payload)));
    Write("icq", t, "capture-" + Stem(c) + "-bot-session", w.Take());
  }
  const Bytes split = Flap(2, 3, MotdSnac());
  Write("icq", t, "frame-split-and-close",
        Join({GatewayPacket(5, Bytes(split.begin(), split.begin() + 4)),
              GatewayPacket(5, Bytes(split.begin() + 4, split.end())), GatewayPacket(7, {})}));
}

// ---- direct connections ------------------------------------------------------

Bytes Packet(const kestrava::TPacketBuffer& buf) { return Bytes(buf.Data, buf.Data + buf.Cursor); }

// A session's received bytes: each packet behind its LE16 length.
Bytes Framed(std::initializer_list<Bytes> packets) {
  ByteWriter w;
  for (const Bytes& p : packets) w.Le16(p.size()).Raw(p);
  return w.Take();
}

void Direct() {
  const std::string_view t = "fuzz_direct";
  kestrava::TPacketBuffer init;
  kestrava::BuildPeerInit(init, 0, kDirectOwnUin, false, 0x0100007F, 0x0100007F, 5191,
                          kDirectPeerUin);
  kestrava::TPacketBuffer ack;
  kestrava::BuildPeerInitAck(ack);
  kestrava::TPacketBuffer init2;
  kestrava::BuildPeerInit2(init2, false);
  // First byte even: a session's byte stream.
  Write("direct", t, "handshake", Join({{0}, Framed({Packet(init), Packet(ack), Packet(init2)})}));

  // First byte odd: one peer packet for the client's reading (bit 1:
  // scrambled first). A message: header, text, colours.
  kestrava::TPacketBuffer message;
  kestrava::BuildPeerMessageHeader(message, 0x07EE, 0x0001, false, 0xFFFE);
  kestrava::BufPutTextLEZ(message, "help");
  kestrava::BufPutLE(message, 0x00000000, 4);
  kestrava::BufPutLE(message, 0x00FFFFFF, 4);
  Write("direct", t, "message-plain", Join({{1}, Packet(message)}));
  Write("direct", t, "message-scrambled", Join({{3}, Packet(message)}));
  kestrava::TPacketBuffer away;
  kestrava::BuildPeerMessageHeader(away, 0x07EE, 0x03E8, false, 0xFFFD);
  kestrava::BufPutTextLEZ(away, "");
  Write("direct", t, "auto-message-request", Join({{3}, Packet(away)}));
  Write("direct", t, "handshake-then-message",
        Join({{0}, Framed({Packet(init), Packet(ack), Packet(init2), Packet(message)})}));
  // What a real client sent to a listener (its handshake, then scrambled
  // messages), as one received stream.
  for (const Capture& c : Captures()) {
    ByteWriter w;
    w.U8(0);
    for (const CapturedFrame& f : c.frames)
      if (f.direction == "C>L") w.Le16(f.payload.size()).Raw(f.payload);
    if (w.Size() > 1) Write("direct", t, "capture-" + Stem(c), w.Take());
  }
}

// ---- the toolkit -------------------------------------------------------------

// fuzz_toolkit_packets reads its input through FuzzedDataProvider: byte runs
// from the front, numbers from the back (the last byte first). This writes
// both ends in the order the harness takes them. (Where the harness reads two
// numbers as arguments of one call, compilers may take them in either order.)
class ProviderInput {
 public:
  ProviderInput& Front(const Bytes& b) {
    front_.insert(front_.end(), b.begin(), b.end());
    return *this;
  }
  // A number read with `width` bytes; for ConsumeIntegralInRange the value
  // before the modulo.
  ProviderInput& Number(std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i)
      back_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  Bytes Take() const {
    Bytes all = front_;
    all.insert(all.end(), back_.rbegin(), back_.rend());
    return all;
  }

 private:
  Bytes front_;
  Bytes back_;
};

void ToolkitPackets() {
  const std::string_view t = "fuzz_toolkit_packets";
  // Received bytes: a FLAP frame with a message SNAC, then readers over it.
  // (The reads below walk a sender's block without TLVs.)
  const Bytes frame = Flap(2, 1,
                           IncomingPlainMessage(kOwner, FromText("help"), 0, 0x01020304, 0x05060708,
                                                EmptyUserInfoBlock()));
  ProviderInput reads;
  reads.Number(frame.size(), 2).Front(frame);
  reads.Number(10, 1).Number(0, 2);          // Cursor = 0
  reads.Number(0, 1).Number(1, 1);           // BE 1: the marker
  reads.Number(0, 1).Number(1, 1);           // BE 1: the channel
  reads.Number(0, 1).Number(2, 1);           // BE 2: the sequence
  reads.Number(0, 1).Number(2, 1);           // BE 2: the length
  reads.Number(5, 1);                        // the SNAC header
  reads.Number(2, 1).Number(0x80000008, 4);  // 8 bytes: the cookie
  reads.Number(0, 1).Number(2, 1);           // BE 2: the channel
  reads.Number(6, 1);                        // Text8: the sender
  reads.Number(0, 1).Number(2, 1).Number(0, 1).Number(2, 1);
  reads.Number(4, 1).Number(3, 1).Number(7, 1).Number(9, 1).Number(1, 1).Number(4, 1);
  Write("toolkit", t, "read-message-frame", reads.Take());

  // Writers at the buffer's end, then peer-packet scrambling.
  ProviderInput writes;
  writes.Number(0, 2);
  writes.Number(11, 1).Number(190, 1);  // Cursor at 8190
  writes.Number(12, 1).Number(0x2A020001, 4).Number(4, 1);
  writes.Number(16, 1).Number(0x0101, 2).Front(FromText("text\\x"));
  writes.Number(10, 1).Number(0, 2);
  writes.Number(13, 1).Number(0x12345678, 4).Number(4, 1);
  writes.Number(17, 1).Number(2, 1).Number(7, 4);
  writes.Number(19, 1).Number(40, 2).Number(20, 1).Number(100, 1);
  writes.Number(18, 1).Number(40, 2).Number(0, 1);
  Write("toolkit", t, "write-and-scramble", writes.Take());
}

void ToolkitTexts() {
  // fuzz_rtf_to_plain_text: the first byte's bit 0 puts "{\rtf1 " in front.
  Write("toolkit", "fuzz_rtf_to_plain_text", "rtf-document",
        Join({{0},
              FromText("{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil Tahoma;}}"
                       "{\\colortbl ;\\red0\\green0\\blue0;}\\viewkind4\\uc1\\pard\\cf1\\f0"
                       "\\fs20 list 9\\par \\'e0\\'e1\\u1074?\\b bold\\b0\\par }")}));
  Write("toolkit", "fuzz_rtf_to_plain_text", "rtf-prefixed",
        Join({{1}, FromText("{\\*\\generator x;}\\pard help\\tab\\{braces\\}\\line end}")}));
  Write("toolkit", "fuzz_rtf_to_plain_text", "plain", Join({{0}, FromText("addurl http://h/f")}));
  // fuzz_utf8_to_ansi: UTF-8 text.
  Write("toolkit", "fuzz_utf8_to_ansi", "ascii", FromText("list 9"));
  Write("toolkit", "fuzz_utf8_to_ansi", "cyrillic",
        FromText("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x84\x96 \xE2\x82\xAC"));
  Write("toolkit", "fuzz_utf8_to_ansi", "wide-and-broken",
        FromText("\xF0\x9F\x98\x80 \xE4\xB8\xAD \xC3\xA9 \xC3 \xE2\x82 \xFF\xFE \xED\xA0\x80"));
}

// ---- the bot and the host ----------------------------------------------------

// fuzz_bot: message, IDs answer, info answer, event data, cut at zero bytes;
// the message's first byte holds the mode bits.
Bytes BotInput(std::string_view message, std::string_view ids, std::string_view info,
               std::string_view event) {
  std::string all(message);
  all.push_back('\0');
  all.append(ids);
  all.push_back('\0');
  all.append(info);
  all.push_back('\0');
  all.append(event);
  return FromText(all);
}

void Bot() {
  const std::string_view t = "fuzz_bot";
  const std::string_view info =
      "<state>1</state><url>http://h/f.iso</url><size>1048576</size>"
      "<downloadedsize>524288</downloadedsize><time>3725</time><timeleft>61</timeleft>";
  Write("bot", t, "help", BotInput("help", "", "", ""));
  Write("bot", t, "list", BotInput("list 9", "3 7 12", info, ""));
  Write("bot", t, "notice", BotInput("\x01status", "", "", "17"));
  Write("bot", t, "addurl", BotInput("addurl http://example.org/a.zip", "", "", ""));
  Write("bot", t, "packet-mode",
        BotInput("\x0A"
                 "startall",
                 "", "", "5"));
  Write("bot", t, "offline-log", BotInput("\x39list", "1", info, "1"));
}

void Host() {
  // fuzz_host_actions: the first byte's value modulo 3 chooses UTF-8,
  // Latin-1 or UTF-16.
  const std::string_view t = "fuzz_host_actions";
  Write("host", t, "adding-url",
        Join({{0},
              FromText("<url>http://example.org/a.zip</url><referer>http://example.org/"
                       "</referer><filename>b.bin</filename><start>1</start><hidden>1</hidden>")}));
  Write(
      "host", t, "adding-url-cyrillic",
      Join({{0},
            FromText("<url>http://h/\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt</url><start>0</start>")}));
  Write("host", t, "id-list", Join({{1}, FromText("  3,7;12 abc 5 -1 99999999999")}));
  Bytes utf16 = {2};
  for (char c : std::string_view("ftp://files.example.org/pub/x.iso")) {
    utf16.push_back(static_cast<std::uint8_t>(c));
    utf16.push_back(0);
  }
  Write("host", t, "bare-address-utf16", utf16);

  // fuzz_host_websocket: the first byte + 1 is the piece size; then server
  // frames.
  const std::string notice =
      R"({"jsonrpc":"2.0","method":"aria2.onDownloadComplete","params":[{"gid":"2089b05ecca3d829"}]})";
  const std::string_view w = "fuzz_host_websocket";
  Write("host", w, "text-ping-close",
        Join({{255},
              ByteWriter().U8(0x81).U8(notice.size()).Raw(notice).Take(),
              {0x89, 0x04, 'p', 'i', 'n', 'g'},
              {0x88, 0x02, 0x03, 0xE8}}));
  Write("host", w, "fragmented-bytewise",
        Join({{0},
              ByteWriter().U8(0x01).U8(5).Raw("{\"a\":").Take(),
              {0x8A, 0x00},
              ByteWriter().U8(0x80).U8(2).Raw("1}").Take()}));
  const std::string big(300, 'x');
  Write("host", w, "extended-length",
        Join({{16}, ByteWriter().U8(0x82).U8(126).Be16(big.size()).Raw(big).Take()}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <the project's fuzz folder>\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  IcqFrames();
  IcqReassembly();
  IcqGateway();
  Direct();
  ToolkitPackets();
  ToolkitTexts();
  Bot();
  Host();
  std::printf("%d seed inputs written under %s\n", g_written, g_root.c_str());
  return 0;
}
