// The scripted server's auto mode at the doors it guards: a wrong password
// is refused at the login server, and a session connection that brings no
// cookie the login server handed out is closed (and the server goes on
// serving).
#include <gtest/gtest.h>

#include "icq/client_fixture.h"

namespace kestrava::testing {
namespace {

class AutoServerTest : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    auto o = server.Options();
    o.autoMode = true;
    server.SetOptions(o);
    server.AddAccount(kBotUin, kBotPassword);
  }
};

TEST_F(AutoServerTest, WrongPasswordIsRefused) {
  client.SetPassword("wrong");
  client.SignOn(0, false);
  ASSERT_TRUE(WaitFor([&] { return log.size() >= 2; }));
  EXPECT_EQ(log, (std::vector<std::string>{"error 6 Bad password", "failed last=Bad password"}));
}

TEST_F(AutoServerTest, SessionServerClosesAConnectionWithoutAValidCookieAndServesOn) {
  // Straight to the session server: the client's first frame there carries
  // no cookie at all.
  client.SetICQPort(server.SessionPort());
  client.SignOn(0, false);
  ASSERT_TRUE(WaitFor([&] { return server.LastConnection(OscarRole::Session) != 0; }));
  const int conn = server.LastConnection(OscarRole::Session);
  EXPECT_TRUE(WaitFor([&] { return !server.IsOpen(conn); }));
  EXPECT_FALSE(client.SignedOn());

  client.SetICQPort(server.LoginPort());
  SignOnAndWait();
  EXPECT_EQ(log.back(), "login signedOn=1");
}

}  // namespace
}  // namespace kestrava::testing
