// The bot's authorization with its owner on its own: what it sends and logs
// for each event, its limits (a request a day per owner, one answer per
// burst), its memory in the INI file, and that strangers get nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bot/OwnerAuthorization.h"
#include "support/peers.h"

namespace kestrava::testing {
namespace {

constexpr std::uint32_t kOwner = 200002;
constexpr std::uint32_t kStranger = 300003;

class OwnerAuthorizationTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(); }
  // A fresh object, as after a restart of the plug-in (same INI file).
  void Make() {
    auth = OwnerAuthorization();
    auth.SetActions({
        .announceOwner = [this](std::uint32_t o) { sent.push_back("add " + std::to_string(o)); },
        .requestAuthorization =
            [this](std::uint32_t o) { sent.push_back("ask " + std::to_string(o)); },
        .grantAuthorization =
            [this](std::uint32_t o) { sent.push_back("grant " + std::to_string(o)); },
        .log = [this](const std::string& line) { logged.push_back(line); },
    });
    auth.SetIni([this] { return SettingsStore::InFolder(dir.Path() + "/"); });
    auth.SetClocksForTesting({[this] { return unixNow; }, [this] { return ms; }});
  }
  // A login for `owner` that completes without the owner's presence.
  void SignOn(std::uint32_t owner = kOwner) {
    auth.LoginStarting(owner);
    auth.SignedOn();
  }
  std::string Record() const {
    return SettingsStore::InFolder(dir.Path() + "/")
        .Profile()
        .ReadString("Control", "OwnerAuthAsked", "");
  }
  int Logged(std::string_view part) const {
    int n = 0;
    for (const auto& l : logged) n += l.find(part) != std::string::npos;
    return n;
  }

  TempDir dir;
  OwnerAuthorization auth;
  std::int64_t unixNow = 1'800'000'000;
  std::uint64_t ms = 5'000'000;
  std::vector<std::string> sent, logged;
};

TEST_F(OwnerAuthorizationTest, FirstSignOnAnnouncesTheOwnerAndARefusalAsksOnceADay) {
  SignOn();
  EXPECT_EQ(sent, (std::vector<std::string>{"add 200002"}));
  auth.BuddyRefused(kOwner);
  EXPECT_EQ(sent, (std::vector<std::string>{"add 200002", "ask 200002"}));
  EXPECT_EQ(Record(), "200002 1800000000");
  EXPECT_EQ(Logged("the server does not report the presence of owner UIN:200002"), 1);
  EXPECT_EQ(Logged("asked owner UIN:200002 for authorization"), 1);

  // Later sign-ons of the same day, after a restart too: refused, not asked.
  for (int hour = 1; hour < 24; hour += 5) {
    Make();
    unixNow = 1'800'000'000 + hour * 3600;
    ms += 3'600'000;
    sent.clear();
    SignOn();
    auth.BuddyRefused(kOwner);
    EXPECT_EQ(sent, (std::vector<std::string>{"add 200002"})) << hour;
  }
  EXPECT_EQ(Logged("not asking again yet"), 5);
  // A day after the request it is asked again.
  unixNow = 1'800'000'000 + OwnerAuthorization::kAskIntervalSeconds;
  ms += 3'600'000;
  sent.clear();
  SignOn();
  auth.BuddyRefused(kOwner);
  EXPECT_EQ(sent, (std::vector<std::string>{"add 200002", "ask 200002"}));
}

TEST_F(OwnerAuthorizationTest, PresenceBeforeTheLoginCompletesMakesTheAnnouncementNeedless) {
  auth.LoginStarting(kOwner);
  auth.ContactOnline(kStranger);
  auth.ContactOnline(kOwner);
  auth.SignedOn();
  EXPECT_TRUE(sent.empty());
  // The next login starts afresh.
  SignOn();
  EXPECT_EQ(sent, (std::vector<std::string>{"add 200002"}));
}

TEST_F(OwnerAuthorizationTest, AGrantBurstAnnouncesTheOwnerOnce) {
  SignOn();
  sent.clear();
  auth.GrantReceived(kOwner);
  ms += 50;
  auth.GrantReceived(kOwner);  // the server's restatement
  EXPECT_EQ(sent, (std::vector<std::string>{"add 200002"}));
  EXPECT_EQ(Logged("owner UIN:200002 granted the bot authorization"), 1);
  // Once the owner is visible, a later grant is logged but needs no announcement.
  auth.ContactOnline(kOwner);
  ms += OwnerAuthorization::kBurstMs;
  auth.GrantReceived(kOwner);
  EXPECT_EQ(sent, (std::vector<std::string>{"add 200002"}));
  EXPECT_EQ(Logged("granted the bot authorization"), 2);
  // A grant after a burst, the owner not visible (a new login): announced again.
  SignOn();
  sent.clear();
  ms += OwnerAuthorization::kBurstMs;
  auth.GrantReceived(kOwner);
  EXPECT_EQ(sent, (std::vector<std::string>{"add 200002"}));
}

TEST_F(OwnerAuthorizationTest, TheOwnersRequestIsGrantedOncePerBurst) {
  SignOn();
  sent.clear();
  auth.RequestReceived(kOwner);
  ms += 10;
  auth.RequestReceived(kOwner);
  EXPECT_EQ(sent, (std::vector<std::string>{"grant 200002"}));
  EXPECT_EQ(Logged("the bot granted owner UIN:200002 authorization"), 1);
  ms += OwnerAuthorization::kBurstMs;
  auth.RequestReceived(kOwner);
  EXPECT_EQ(sent, (std::vector<std::string>{"grant 200002", "grant 200002"}));
}

TEST_F(OwnerAuthorizationTest, StrangersAndUinZeroGetNothingAndLeaveNoLine) {
  SignOn();
  sent.clear();
  logged.clear();
  for (int i = 0; i < 100; ++i) {
    for (std::uint32_t who : {kStranger, 0u}) {
      auth.RequestReceived(who);
      auth.GrantReceived(who);
      auth.BuddyRefused(who);
    }
    ms += OwnerAuthorization::kBurstMs;
  }
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(logged.empty());
  EXPECT_EQ(Record(), "");
  // No owner at all: nothing is announced.
  sent.clear();
  SignOn(0);
  EXPECT_TRUE(sent.empty());
}

TEST_F(OwnerAuthorizationTest, ANewOwnerIsAskedEvenWhenTheOldOneWasAskedToday) {
  SignOn();
  auth.BuddyRefused(kOwner);
  sent.clear();
  auth.OwnerChanged(kStranger);
  auth.BuddyRefused(kOwner);  // the old owner is no one now
  EXPECT_TRUE(sent.empty());
  auth.BuddyRefused(kStranger);
  EXPECT_EQ(sent, (std::vector<std::string>{"ask 300003"}));
  EXPECT_EQ(Record(), "300003 1800000000");
}

TEST_F(OwnerAuthorizationTest, ARefusalBurstIsHandledOnce) {
  SignOn();
  for (int i = 0; i < 20; ++i) auth.BuddyRefused(kOwner);
  EXPECT_EQ(sent, (std::vector<std::string>{"add 200002", "ask 200002"}));
  EXPECT_EQ(Logged("does not report the presence"), 1);
}

}  // namespace
}  // namespace kestrava::testing
