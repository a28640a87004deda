// The scripted server's auto mode, as the demo and the bot's tests use it:
// two clients (the bot and its owner) sign on with their own accounts and
// talk to each other through the server.
#include <gtest/gtest.h>

#include "icq/client_fixture.h"

namespace kestrava::testing {
namespace {

constexpr std::uint32_t kOwnerUin = 654321;

class AutoModeTest : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    OscarServerOptions o;
    o.autoMode = true;
    server.SetOptions(o);
    server.AddAccount(kBotUin, kBotPassword);
    server.AddAccount(kOwnerUin, "ownerpw");
    owner.SetICQServer("127.0.0.1");
    owner.SetICQPort(server.LoginPort());
    owner.SetUIN(kOwnerUin);
    owner.SetPassword("ownerpw");
    owner.SetDisableDirectConnections(true);
  }
  void TearDown() override {
    owner.SignOff();
    ClientFixture::TearDown();
  }
  TICQClient owner;
};

TEST_F(AutoModeTest, OwnerAndBotTalkThroughTheServer) {
  // The bot answers every command.
  client.OnMessageRecv = [&](TICQClient* c, const std::string& msg, const std::string& uin) {
    log.push_back("bot got " + uin + " " + msg);
    c->SendText(static_cast<std::uint32_t>(std::stoul(uin)), "re: " + msg);
  };
  std::vector<std::string> ownerLog;
  owner.OnMessageRecv = [&](TICQClient*, const std::string& msg, const std::string& uin) {
    ownerLog.push_back(uin + " " + msg);
  };
  owner.OnMsgAck = [&](TICQClient*, const std::string& uin, std::uint16_t) {
    ownerLog.push_back("ack " + uin);
  };

  SignOnAndWait();
  owner.SignOn(0, false);
  ASSERT_TRUE(WaitFor([&] { return owner.SignedOn() && server.ConnectionOf(kOwnerUin) != 0; }));
  owner.SendText(kBotUin, "list 2");
  ASSERT_TRUE(WaitFor([&] { return ownerLog.size() >= 2; }));
  EXPECT_EQ(log, (std::vector<std::string>{"login signedOn=1", "bot got 654321 list 2"}));
  EXPECT_EQ(ownerLog, (std::vector<std::string>{"ack 123456", "123456 re: list 2"}));
}

TEST_F(AutoModeTest, WrongPasswordIsRefused) {
  client.SetPassword("guess");
  client.SignOn(0, false);
  ASSERT_TRUE(WaitFor([&] { return log.size() >= 2; }));
  EXPECT_EQ(log, (std::vector<std::string>{"error 6 Bad password", "failed last=Bad password"}));
}

}  // namespace
}  // namespace kestrava::testing
