/*
 * Starts the scripted OSCAR server and points the client at its login port with the bot's UIN and
 * password, with direct connections off by default. Every event the tests inspect is appended to
 * `log` in arrival order, and every frame shown to OnPktParse goes to `dumps` as hex tagged "in"
 * or "out". TearDown fails the test if any event ran off the main thread, then clears
 * OnConnectionFailed before SignOff so a failure raised while signing off is not logged, and stops
 * the server last.
 */
#include "icq/client_fixture.h"

#include <algorithm>

namespace kestrava::testing {

void ClientFixture::SetUp() {
  ASSERT_TRUE(server.Start());
  client.SetICQServer("127.0.0.1");
  client.SetICQPort(server.LoginPort());
  client.SetUIN(kBotUin);
  client.SetPassword(kBotPassword);
  client.SetDisableDirectConnections(true);

  // Every logging event goes through here, so an event on another thread sets `wrongThread` for
  // TearDown to report.
  auto note = [this](std::string entry) {
    if (!IsMainThread()) wrongThread = true;
    log.push_back(std::move(entry));
  };
  client.OnLogin = [this, note](TICQClient* c) {
    note(std::string("login signedOn=") + (c->SignedOn() ? "1" : "0"));
  };
  client.OnConnectionFailed = [this, note](TICQClient* c) {
    note("failed last=" + c->LastErrorText());
  };
  client.OnError = [note](TICQClient*, TErrorType kind, const std::string& text) {
    note("error " + std::to_string(kind) + " " + text);
  };
  client.OnMessageRecv = [note](TICQClient*, const std::string& msg, const std::string& uin) {
    note("msg " + uin + " " + msg);
  };
  client.OnPktParse = [this](TICQClient*, const std::uint8_t* buf, std::uint32_t len,
                             bool incoming) {
    dumps.push_back(std::string(incoming ? "in " : "out ") + Hex(Bytes(buf, buf + len)));
  };
}

void ClientFixture::TearDown() {
  EXPECT_FALSE(wrongThread) << "an event ran off the main thread";
  client.OnConnectionFailed = nullptr;
  client.SignOff();
  server.Stop();
}

void ClientFixture::SignOnAndWait(std::uint32_t status) {
  client.SignOn(status, false);
  ASSERT_TRUE(WaitFor([this] { return client.SignedOn(); })) << "no login";
  // The client ready frame is the last one of the login.
  ASSERT_TRUE(WaitFor([this] {
    auto frames = server.FramesOf(OscarRole::Session);
    return !frames.empty() && frames.back().IsSnac(0x0001, 0x0002);
  }));
}

// The wait's result is ignored: on timeout the frames that did arrive are returned, possibly fewer
// than `n`. For example, from 5 and n 2 with only 6 frames gives one frame.
std::vector<OscarFrame> ClientFixture::SessionFramesAfter(std::size_t from, std::size_t n) {
  WaitFor([&] { return SessionFrameCount() >= from + n; });
  auto frames = server.FramesOf(OscarRole::Session);
  // Guards `begin() + from` against passing the end when fewer than `from` frames exist.
  if (frames.size() < from) return {};
  return std::vector<OscarFrame>(frames.begin() + static_cast<long>(from), frames.end());
}

bool ClientFixture::LogHas(const std::string& entry) const {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

void ClientFixture::WaitLog(const std::string& entry) {
  EXPECT_TRUE(WaitFor([&] { return LogHas(entry); })) << "missing event: " << entry;
}

}  // namespace kestrava::testing
