// The host as a whole in the test process: the plug-in's lifetime around
// aria2, the timers, download events reaching the plug-in, aria2 dying and
// being started again, and a missing aria2.
#include <sys/stat.h>
#include "host_fixture.h"

#include <QJsonArray>
#include <QJsonObject>

#include <csignal>

namespace kestrava::host {
namespace {

using testing::HostFixture;
using testing::WaitUntil;

TEST_F(HostFixture, PlugInSeesStartTimersEventsAndAnOrderedStop) {
  ASSERT_TRUE(StartHost()) << startError_.toStdString();
  EXPECT_TRUE(Has("a AttachHost"));
  EXPECT_TRUE(Has("a event plugin_start"));
  EXPECT_TRUE(Has("a reply []"));  // the host answered from inside the event
  ASSERT_TRUE(WaitUntil([&] { return Has("a event dm_timer_60"); }));
  EXPECT_GT(Count("a event dm_timer_5"), Count("a event dm_timer_60"));
  EXPECT_GE(Count("a event dm_timer_10"), Count("a event dm_timer_60"));

  // A download added from outside the plug-in (the window, aria2 itself)
  // is announced too, then its state changes.
  AddRequest request;
  request.url = SampleUrl();
  request.start = true;
  ASSERT_EQ(app_->Engine().AddUrl(request), 1u);
  ASSERT_TRUE(WaitUntil([&] { return Has("a event dm_download_state 1 2"); }));
  EXPECT_TRUE(Has("a event dm_download_added 1"));

  app_->Stop();
  // The download list may hold addresses with credentials: a private file
  // in a private folder.
  struct stat st {};
  ASSERT_EQ(::stat(Path("state").toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(Path("state/downloads.json").toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto lines = Journal();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"a event plugin_stop", "a PrepareUnload", "a destroyed"}));
  const int timersBefore = Count("a event dm_timer_5");
  WaitUntil([] { return false; }, 200);
  EXPECT_EQ(Count("a event dm_timer_5"), timersBefore);  // no events after the stop
}

TEST_F(HostFixture, Aria2ThatDiesIsStartedAgain) {
  ASSERT_TRUE(StartHost()) << startError_.toStdString();
  const qint64 first = app_->Process()->Pid();
  ASSERT_GT(first, 0);
  ::kill(static_cast<pid_t>(first), SIGKILL);
  ASSERT_TRUE(WaitUntil([&] {
    return app_->Process()->Running() && app_->Process()->Pid() != first &&
           app_->Engine().Poll(true);
  }));
  // It works again: a download goes through.
  AddRequest request;
  request.url = SampleUrl();
  request.start = true;
  const std::uint32_t id = app_->Engine().AddUrl(request);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(
      WaitUntil([&] { return Has("a event dm_download_state " + std::to_string(id) + " 2"); }));
}

TEST_F(HostFixture, ChangesByAnotherClientArriveByNoticesWhilePollsRest) {
  timings_.idlePollMs = 10 * 60 * 1000;  // while notices arrive, an idle aria2 is not polled
  ASSERT_TRUE(StartHost()) << startError_.toStdString();
  ASSERT_TRUE(WaitUntil([&] { return app_->FollowingNotices(); }));
  Aria2Rpc other;
  other.SetEndpoint(QStringLiteral("127.0.0.1"), app_->Process()->Port());
  other.SetSecret(app_->Process()->Secret());
  const QJsonObject options{{QStringLiteral("dir"), Path("dl")}};
  ASSERT_TRUE(
      other.Call(QStringLiteral("aria2.addUri"), QJsonArray{QJsonArray{SampleUrl()}, options})
          .Ok());
  ASSERT_TRUE(WaitUntil([&] { return Has("a event dm_download_added 1"); }, 10000));
  ASSERT_TRUE(WaitUntil([&] { return Has("a event dm_download_state 1 2"); }, 10000));

  // aria2 restarted: the notices are followed on its new port.
  const qint64 first = app_->Process()->Pid();
  ::kill(static_cast<pid_t>(first), SIGKILL);
  ASSERT_TRUE(
      WaitUntil([&] { return app_->Process()->Pid() != first && app_->FollowingNotices(); }));
  other.SetEndpoint(QStringLiteral("127.0.0.1"), app_->Process()->Port());
  other.SetSecret(app_->Process()->Secret());
  ASSERT_TRUE(
      other.Call(QStringLiteral("aria2.addUri"), QJsonArray{QJsonArray{SampleUrl()}, options})
          .Ok());
  ASSERT_TRUE(WaitUntil([&] { return Has("a event dm_download_state 2 2"); }, 10000));
}

TEST_F(HostFixture, AtRestTheHostAnswersQueriesWithoutAskingAria2) {
  timings_.idlePollMs = 10 * 60 * 1000;
  ASSERT_TRUE(StartHost()) << startError_.toStdString();
  ASSERT_TRUE(WaitUntil(
      [&] { return app_->FollowingNotices() && app_->PollIntervalMs() > timings_.pollMs; }));
  const std::uint64_t before = app_->Aria2Requests();
  // Ten poll periods and fifty timer events pass while the plug-in asks
  // for the downloading list the way the bot does on every "dm_timer_5".
  WaitUntil(
      [&] {
        EXPECT_EQ(
            app_->Engine().PerformAction(QStringLiteral("GetDownloadIDsList"), QStringLiteral("3")),
            QString());
        return false;
      },
      1000);
  EXPECT_EQ(app_->Aria2Requests(), before);
  // A download is announced and followed to its end by the notices alone;
  // then the host rests again.
  AddRequest request;
  request.url = SampleUrl();
  request.start = true;
  ASSERT_EQ(app_->Engine().AddUrl(request), 1u);
  ASSERT_TRUE(WaitUntil([&] { return Has("a event dm_download_state 1 2"); }));
  ASSERT_TRUE(WaitUntil([&] { return app_->PollIntervalMs() > timings_.pollMs; }));
  EXPECT_EQ(app_->Engine().PerformAction(QStringLiteral("GetDownloadIDsList"), QStringLiteral("2")),
            QStringLiteral("1 "));
}

TEST_F(HostFixture, AServerThatDoesNotUpgradeNeverCountsAsLive) {
  // A plain HTTP server answers the upgrade request with an error: no notices,
  // so the host keeps polling every second.
  Aria2Notifier notifier(50);
  int changes = 0;
  notifier.onLiveChanged = [&](bool) { ++changes; };
  notifier.Start(QStringLiteral("127.0.0.1"), files_->Port());
  WaitUntil([] { return false; }, 500);
  EXPECT_FALSE(notifier.Live());
  EXPECT_EQ(changes, 0);
  notifier.Stop();
}

TEST_F(HostFixture, MissingAria2IsAClearErrorAtStart) {
  config_.aria2Path = Path("no-such-aria2c");
  EXPECT_FALSE(StartHost());
  EXPECT_TRUE(startError_.contains(QLatin1String("aria2"))) << startError_.toStdString();
  EXPECT_FALSE(Has("a AttachHost"));  // no plug-in is loaded without an engine
}

TEST_F(HostFixture, ConfiguredAria2IsReachedWithItsSecret) {
  Aria2Process own({config_.aria2Path, Path("own"), Path("owndl")});
  QString error;
  ASSERT_TRUE(own.Start(&error)) << error.toStdString();
  config_.rpcHost = QStringLiteral("127.0.0.1");
  config_.rpcPort = own.Port();
  config_.rpcSecret = QStringLiteral("wrong");
  EXPECT_FALSE(StartHost());
  config_.rpcSecret = own.Secret();
  ASSERT_TRUE(StartHost()) << startError_.toStdString();
  EXPECT_EQ(app_->Process(), nullptr);
  EXPECT_TRUE(app_->Engine().Poll(true));
  app_.reset();
  // The host stops only its own aria2.
  EXPECT_TRUE(own.Running());
}

}  // namespace
}  // namespace kestrava::host
