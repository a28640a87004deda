// The download engine against a real aria2 (started by the test on a free
// loopback port in a temporary folder) and the host's own Range-honouring
// file server: every action, the state digits, the events, identifiers that
// survive a restart, and the limits on what may be added.
#include "host/aria2/Aria2Process.h"
#include "host/aria2/Aria2Rpc.h"
#include "host/core/DownloadEngine.h"
#include "sim/FileServer.h"
#include "host/core/HostLog.h"

#include "support/held_port.h"
#include "support/peers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <vector>

namespace kestrava::host {
namespace {

using kestrava::testing::TempDir;

// Checks the condition roughly every 50 ms, processing Qt events in between so queued network
// replies are delivered. It checks once more after the deadline, so a condition met right at the
// end still counts.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    QCoreApplication::processEvents();
    QThread::msleep(50);
  }
  return done();
}

// Fills a buffer with deterministic bytes. The i/251 term keeps the sequence from repeating every
// 256 bytes, so byte-for-byte comparisons detect data placed at the wrong offset.
QByteArray Pattern(int size) {
  QByteArray data(size, '\0');
  for (int i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return data;
}

class EngineTest : public ::testing::Test {
 protected:
  // Needs the aria2c program. It fails when peers are required, otherwise it skips. Two file
  // servers share one folder; the slow one is limited to 256 KiB/s so downloads stay active long
  // enough to be paused mid-way.
  void SetUp() override {
    auto found = kestrava::testing::FindPeerProgram("aria2c");
    if (!found) {
      if (kestrava::testing::PeersRequired()) FAIL() << "peer program 'aria2c' is missing";
      GTEST_SKIP() << "peer program 'aria2c' is not installed";
    }
    aria2Path_ = QString::fromStdString(*found);
    files_ = Path("files");
    QDir().mkpath(files_);
    Write("small.bin", Pattern(200 * 1024));
    Write("big.bin", Pattern(3 * 1024 * 1024));
    fast_ = std::make_unique<FileServer>(files_.toStdString());
    slow_ = std::make_unique<FileServer>(files_.toStdString());
    ASSERT_TRUE(fast_->Start());
    ASSERT_TRUE(slow_->Start());
    slow_->SetRateLimit(256 * 1024);
    StartEngine();
  }
  void TearDown() override { StopEngine(); }

  QString Path(const char* name) const { return QString::fromStdString(dir_.File(name)); }
  void Write(const char* name, const QByteArray& data) {
    QFile f(files_ + u'/' + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }
  QString FastUrl(const char* name) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(fast_->Port()).arg(QLatin1String(name));
  }
  QString SlowUrl(const char* name) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(slow_->Port()).arg(QLatin1String(name));
  }
  // Creation order matters: the RPC client needs the port and secret of the started process, and
  // the engine needs both the client and the loaded book. The command runner only records
  // commands, so nothing is actually executed.
  void StartEngine() {
    process_ = std::make_unique<Aria2Process>(Aria2Paths{aria2Path_, Path("state"), Path("dl")});
    QString error;
    ASSERT_TRUE(process_->Start(&error)) << error.toStdString();
    rpc_ = std::make_unique<Aria2Rpc>();
    rpc_->SetEndpoint(QStringLiteral("127.0.0.1"), process_->Port());
    rpc_->SetSecret(process_->Secret());
    book_ = std::make_unique<DownloadBook>(Path("state/downloads.json"));
    ASSERT_TRUE(book_->Load());
    EngineOptions options;
    options.downloadDir = Path("dl");
    engine_ = std::make_unique<DownloadEngine>(*rpc_, *book_, options);
    engine_->SetCommandRunner([this](const QString& command) {
      commands_ << command;
      return true;
    });
  }
  // Saves the book, asks aria2 to shut down over RPC, and waits up to 5000 ms for it to exit. The
  // objects are then released engine first, because the engine refers to the book and the client.
  void StopEngine() {
    if (engine_) engine_->SaveBook(true);
    if (rpc_ && process_ && process_->Running()) rpc_->Call(QStringLiteral("aria2.shutdown"));
    if (process_) process_->Stop(5000);
    engine_.reset();
    book_.reset();
    rpc_.reset();
    process_.reset();
  }
  QString Act(const char* action, const QString& parameter = {}) {
    return engine_->PerformAction(QLatin1String(action), parameter);
  }
  // The URL is wrapped in tags, extra tags go between the URL and the start flag, and hidden is
  // always 1.
  QString Add(const QString& url, bool start, const QString& extra = {}) {
    return Act("AddingURL", QStringLiteral("<url>") + url + QStringLiteral("</url>") + extra +
                                (start ? QStringLiteral("<start>1</start><hidden>1</hidden>")
                                       : QStringLiteral("<start>0</start><hidden>1</hidden>")));
  }
  int StateOf(const QString& id) {
    const QString info = Act("GetDownloadInfoByID", id);
    // "<state>" is 7 characters long, so index 7 holds the state digit; a short or empty reply
    // gives −1.
    return info.size() > 7 ? info.at(7).digitValue() : -1;
  }
  // Polls like the host's timer and collects the events as "name|data".
  bool PollUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    return WaitUntil(
        [&] {
          // Each try forces a poll and drains the events into events_, so they build up across
          // calls within one test.
          engine_->Poll(true);
          for (const auto& e : engine_->TakeEvents()) events_ << e.Name() + u'|' + e.Data();
          return done();
        },
        timeoutMs);
  }
  QString GlobalLimit() {
    const RpcReply r = rpc_->Call(QStringLiteral("aria2.getGlobalOption"));
    return r.result.toObject().value(QStringLiteral("max-overall-download-limit")).toString();
  }

  TempDir dir_;
  QString aria2Path_;
  QString files_;
  std::unique_ptr<FileServer> fast_, slow_;
  std::unique_ptr<Aria2Process> process_;
  std::unique_ptr<Aria2Rpc> rpc_;
  std::unique_ptr<DownloadBook> book_;
  std::unique_ptr<DownloadEngine> engine_;
  QStringList events_;
  QStringList commands_;
};

// The port picked for aria2's RPC may be taken by another program before
// aria2 binds it: aria2 is started again on another port, and the port
// reported is the one it answers on.
TEST(Aria2Start, RpcPortTakenMeanwhileIsReplacedByAnother) {
  const auto found = kestrava::testing::FindPeerProgram("aria2c");
  if (!found) {
    if (kestrava::testing::PeersRequired()) FAIL() << "peer program 'aria2c' is missing";
    GTEST_SKIP() << "peer program 'aria2c' is not installed";
  }
  // The other program: it listens there and never answers.
  const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(other, 0);
  // Binding to port 0 lets the kernel choose a free loopback port, and getsockname reads back
  // which one it picked.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(other, 8), 0);
  ASSERT_EQ(::getsockname(other, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::uint16_t taken = ntohs(addr.sin_port);

  TempDir dir;
  Aria2Process aria2(Aria2Paths{QString::fromStdString(*found),
                                QString::fromStdString(dir.File("state")),
                                QString::fromStdString(dir.File("dl"))});
  std::vector<std::uint16_t> handed;
  // The first pick is the occupied port and every later pick is a fresh one. handed records each
  // pick, so the test can count retries.
  aria2.SetPortPickerForTesting([&] {
    handed.push_back(handed.empty() ? taken : PickFreeLoopbackPort());
    return handed.back();
  });
  QString error;
  const bool started = aria2.Start(&error);
  ::close(other);
  ASSERT_TRUE(started) << error.toStdString();
  // At least two picks prove that aria2 was started again on another port.
  ASSERT_GE(handed.size(), 2u);
  EXPECT_EQ(handed.front(), taken);
  EXPECT_EQ(aria2.Port(), handed.back());
  Aria2Rpc rpc;
  rpc.SetEndpoint(QStringLiteral("127.0.0.1"), aria2.Port());
  rpc.SetSecret(aria2.Secret());
  EXPECT_TRUE(rpc.Call(QStringLiteral("aria2.getVersion")).Ok());
  aria2.Stop(5000);
}

TEST_F(EngineTest, AddAndStartDownloadsTheFileAndReportsIt) {
  // An empty book gives an empty list, not a placeholder.
  EXPECT_EQ(Act("GetDownloadIDsList"), QString());
  const QString id = Add(FastUrl("small.bin"), true);
  // The first download gets identifier 1.
  ASSERT_EQ(id, QStringLiteral("1"));
  // Events raised by the add itself are collected before polling, so the added event is the first
  // entry.
  for (const auto& e : engine_->TakeEvents()) events_ << e.Name() + u'|' + e.Data();
  ASSERT_TRUE(PollUntil([&] { return StateOf(id) == kStateComplete; }));
  EXPECT_EQ(events_.first(), QStringLiteral("dm_download_added|1"));
  EXPECT_EQ(events_.last(), QStringLiteral("dm_download_state|1 2"));
  // Lists by digit end each identifier with a space; digit 3 (active) matches nothing once the
  // download has finished.
  EXPECT_EQ(Act("GetDownloadIDsList", QStringLiteral("2")), QStringLiteral("1 "));
  EXPECT_EQ(Act("GetDownloadIDsList", QStringLiteral("3")), QString());
  EXPECT_EQ(Act("GetDownloadIDsList"), QStringLiteral("1 "));
  const QString info = Act("GetDownloadInfoByID", id);
  EXPECT_TRUE(info.startsWith(QStringLiteral("<state>2</state><url>") + FastUrl("small.bin") +
                              QStringLiteral("</url>")))
      << info.toStdString();
  EXPECT_TRUE(
      info.contains(QStringLiteral("<size>204800</size><downloadedsize>204800</downloadedsize>")))
      << info.toStdString();
  EXPECT_TRUE(info.endsWith(QStringLiteral("<timeleft>0</timeleft>")));
  QFile got(Path("dl/small.bin"));
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  EXPECT_EQ(got.readAll(), Pattern(200 * 1024));
  // Unknown and malformed identifiers give the empty reply.
  EXPECT_EQ(Act("GetDownloadInfoByID", QStringLiteral("99")), QString());
  EXPECT_EQ(Act("GetDownloadInfoByID", QStringLiteral("x")), QString());
  EXPECT_EQ(Act("GetDownloadIDsList", QStringLiteral("7")), QString());
  EXPECT_EQ(Act("NoSuchAction", QStringLiteral("1")), QString());
}

TEST_F(EngineTest, StopAndStartResumeWithARangeRequest) {
  // The download is added paused on the slow server; the paused digit lists it.
  const QString id = Add(SlowUrl("big.bin"), false);
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(StateOf(id), kStatePaused);
  EXPECT_EQ(Act("GetDownloadIDsList", QStringLiteral("0")), id + u' ');
  Act("StartDownloads", id);
  // The wait lasts until bytes have arrived, so pausing leaves a partial file to resume from.
  ASSERT_TRUE(PollUntil(
      [&] { return StateOf(id) == kStateActive && book_->Find(id.toUInt())->completed > 0; }));
  // The extra identifier 12345 in the list does not stop the known one from being paused.
  Act("StopDownloads", id + QStringLiteral(" 12345"));
  // The action returns once aria2 has paused it.
  EXPECT_EQ(StateOf(id), kStatePaused);
  const std::int64_t before = book_->Find(id.toUInt())->completed;
  EXPECT_GT(before, 0);
  slow_->SetRateLimit(0);
  Act("StartDownloads", id);
  ASSERT_TRUE(PollUntil([&] { return StateOf(id) == kStateComplete; }));
  // Resuming must continue from the partial file, which shows up as at least one Range request
  // counted by the server.
  EXPECT_GT(slow_->RangeRequests(), 0u);
  QFile got(Path("dl/big.bin"));
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  EXPECT_EQ(got.readAll(), Pattern(3 * 1024 * 1024));
  // Either the paused or the active event is accepted, since a poll can miss one of the quick
  // transitions.
  EXPECT_TRUE(events_.contains(QStringLiteral("dm_download_state|%1 0").arg(id)) ||
              events_.contains(QStringLiteral("dm_download_state|%1 3").arg(id)));
}

TEST_F(EngineTest, StopAllAndStartAll) {
  const QString a = Add(SlowUrl("big.bin"), true);
  const QString b =
      Add(SlowUrl("small.bin"), true, QStringLiteral("<filename>other.bin</filename>"));
  // The wait lasts until at least one download is active, so StopAll has something to pause.
  ASSERT_TRUE(PollUntil([&] { return !Act("GetDownloadIDsList", QStringLiteral("3")).isEmpty(); }));
  Act("StopAll");
  EXPECT_EQ(Act("GetDownloadIDsList", QStringLiteral("3")), QString());
  // After StopAll both downloads are paused and listed in identifier order.
  EXPECT_EQ(Act("GetDownloadIDsList", QStringLiteral("0")), a + u' ' + b + u' ');
  Act("StartAll");
  EXPECT_EQ(Act("GetDownloadIDsList", QStringLiteral("0")), QString());
  ASSERT_TRUE(PollUntil([&] { return StateOf(b) == kStateComplete; }));
  EXPECT_TRUE(QFile::exists(Path("dl/other.bin")));
}

TEST_F(EngineTest, SpeedModesSetAriasGlobalLimit) {
  struct Case {
    const char* mode;
    const char* limit;
  };
  // Expected limits: 1 gives 500 KiB (512000 bytes), 2 gives 100 KiB, 4 gives 1 MiB, and 0, 3, 9
  // and "x" give no limit. Setting 2 again after 0 shows that each mode sets the value outright.
  const Case cases[] = {{"1", "512000"}, {"2", "102400"}, {"4", "1048576"}, {"0", "0"},
                        {"2", "102400"}, {"3", "0"},      {"9", "0"},       {"x", "0"}};
  for (const Case& c : cases) {
    Act("ChangeSpeed", QLatin1String(c.mode));
    EXPECT_EQ(GlobalLimit(), QLatin1String(c.limit)) << "mode " << c.mode;
  }
}

TEST_F(EngineTest, FailuresFromTheServerAreStateFive) {
  const QString missing = Add(FastUrl("no-such-file"), true);
  // Nothing accepts connections on this held port, so aria2's connection is refused.
  const kestrava::testing::HeldLoopbackPort nobodyListens;
  const QString refused =
      Add(QStringLiteral("http://127.0.0.1:%1/x").arg(nobodyListens.Port()), true);
  ASSERT_TRUE(PollUntil([&] {
    return StateOf(missing) == kStateServerError && StateOf(refused) == kStateServerError;
  }));
  // A request for download errors lists server errors too.
  EXPECT_EQ(Act("GetDownloadIDsList", QStringLiteral("4")), missing + u' ' + refused + u' ');
  // Starting a failed download tries again under the same identifier.
  Write("no-such-file", Pattern(1000));
  Act("StartDownloads", missing);
  ASSERT_TRUE(PollUntil([&] { return StateOf(missing) == kStateComplete; }));
  // The retried download keeps its identifier and its place in the list.
  EXPECT_EQ(Act("GetDownloadIDsList"), missing + u' ' + refused + u' ');
}

TEST_F(EngineTest, OnlyWebAndFtpAddressesReachAria2) {
  // Rejected inputs are a file address, a string that looks like an aria2 option, an address
  // containing a space, and a magnet link.
  for (const char* bad : {"file:///etc/passwd", "--on-download-complete=/bin/sh", "http://h/a b",
                          "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"}) {
    EXPECT_EQ(Add(QLatin1String(bad), true), QString()) << bad;
  }
  // A save path that climbs out of the download folder is rejected too.
  EXPECT_EQ(Add(FastUrl("small.bin"), false, QStringLiteral("<savepath>../../escape</savepath>")),
            QString());
  // aria2's waiting queue is empty, showing that none of the rejected additions reached it.
  const RpcReply waiting = rpc_->Call(QStringLiteral("aria2.tellWaiting"), QJsonArray{0, 100});
  EXPECT_TRUE(waiting.result.toArray().isEmpty());
  EXPECT_EQ(Act("GetDownloadIDsList"), QString());
}

TEST_F(EngineTest, IdentifiersSurviveARestart) {
  const QString a = Add(FastUrl("small.bin"), true);
  const QString b = Add(SlowUrl("big.bin"), false);
  const QString c = Add(FastUrl("small.bin"), false, QStringLiteral("<filename>c.bin</filename>"));
  ASSERT_TRUE(PollUntil([&] { return StateOf(a) == kStateComplete; }));
  Act("StartDownloads", c);
  ASSERT_TRUE(PollUntil([&] { return StateOf(c) == kStateComplete; }));
  // The restart reuses the same folder, so aria2's session and the book's state file are both read
  // back.
  StopEngine();
  StartEngine();
  ASSERT_TRUE(engine_->Poll(true));
  // aria2 brings back the paused download from its session; the finished
  // ones come from the host's own list.
  EXPECT_EQ(Act("GetDownloadIDsList"), a + u' ' + b + u' ' + c + u' ');
  EXPECT_EQ(StateOf(a), kStateComplete);
  EXPECT_EQ(StateOf(b), kStatePaused);
  // The loaded states match what aria2 reports, so the first poll raises no events.
  EXPECT_TRUE(engine_->TakeEvents().empty());
  EXPECT_TRUE(Act("GetDownloadInfoByID", b).contains(SlowUrl("big.bin")));
  const QString d = Add(FastUrl("small.bin"), false, QStringLiteral("<filename>d.bin</filename>"));
  // Identifiers 1 to 3 are not reused; the saved counter gives 4.
  EXPECT_EQ(d, QStringLiteral("4"));
}

TEST_F(EngineTest, ChangesMadeByAnotherAria2ClientAreFollowed) {
  ASSERT_TRUE(PollUntil([&] { return true; }));  // idle: polls ask for counts only
  // A download added paused by another client, bypassing the engine.
  const RpcReply added =
      rpc_->Call(QStringLiteral("aria2.addUri"),
                 QJsonArray{QJsonArray{FastUrl("small.bin")},
                            QJsonObject{{QStringLiteral("pause"), QStringLiteral("true")}}});
  ASSERT_TRUE(added.Ok());
  // Polling notices the unknown gid and gives it identifier 1.
  ASSERT_TRUE(PollUntil([&] { return events_.contains(QStringLiteral("dm_download_added|1")); }));
  EXPECT_EQ(StateOf(QStringLiteral("1")), kStatePaused);
  ASSERT_TRUE(rpc_->Call(QStringLiteral("aria2.unpause"), QJsonArray{added.result}).Ok());
  ASSERT_TRUE(PollUntil([&] { return events_.contains(QStringLiteral("dm_download_state|1 2")); }));
  ASSERT_TRUE(
      rpc_->Call(QStringLiteral("aria2.removeDownloadResult"), QJsonArray{added.result}).Ok());
  // Finished downloads stay listed when aria2 forgets them.
  ASSERT_TRUE(engine_->Poll(true));
  // After aria2 drops the finished result, the book still lists it.
  EXPECT_EQ(Act("GetDownloadIDsList"), QStringLiteral("1 "));
  const RpcReply other =
      rpc_->Call(QStringLiteral("aria2.addUri"),
                 QJsonArray{QJsonArray{SlowUrl("big.bin")},
                            QJsonObject{{QStringLiteral("pause"), QStringLiteral("true")}}});
  ASSERT_TRUE(PollUntil([&] { return events_.contains(QStringLiteral("dm_download_added|2")); }));
  // Removing the paused download through aria2 drops it from the list.
  ASSERT_TRUE(rpc_->Call(QStringLiteral("aria2.remove"), QJsonArray{other.result}).Ok());
  // Removed downloads are not listed.
  ASSERT_TRUE(PollUntil([&] { return Act("GetDownloadIDsList") == QStringLiteral("1 "); }));
}

TEST_F(EngineTest, AnIdleAria2IsAskedOnlyEveryIdleIntervalAnActiveOneEveryPoll) {
  std::int64_t now = 0;
  DownloadBook book;
  EngineOptions options;
  options.idlePollMs = 5000;
  // The injected clock replaces real time, so the idle interval can be stepped precisely.
  DownloadEngine engine(*rpc_, book, options, [&] { return now; });
  engine.SetNoticesLive(true);
  ASSERT_TRUE(engine.Poll());
  const QJsonObject paused{{QStringLiteral("pause"), QStringLiteral("true")}};
  ASSERT_TRUE(rpc_->Call(QStringLiteral("aria2.addUri"),
                         QJsonArray{QJsonArray{FastUrl("small.bin")}, paused})
                  .Ok());
  // 4999 ms is below the 5000 ms idle interval, so the poll does not ask aria2 and the new
  // download stays unseen.
  now = 4999;
  EXPECT_TRUE(engine.Poll());
  EXPECT_FALSE(engine.HasEvents()) << "an idle aria2 was asked before the idle interval";
  // At exactly 5000 ms aria2 is asked, and the paused addition raises an event.
  now = 5000;
  EXPECT_TRUE(engine.Poll());
  EXPECT_TRUE(engine.HasEvents());
  engine.TakeEvents();
  // Something active: the next poll asks again, however soon.
  const RpcReply active =
      rpc_->Call(QStringLiteral("aria2.addUri"), QJsonArray{QJsonArray{SlowUrl("big.bin")}});
  ASSERT_TRUE(active.Ok());
  ASSERT_TRUE(WaitUntil([&] {
    const RpcReply r = rpc_->Call(QStringLiteral("aria2.tellStatus"), QJsonArray{active.result});
    return r.result.toObject().value(QStringLiteral("status")).toString() == u"active";
  }));
  now = 10000;
  ASSERT_TRUE(engine.Poll());
  ASSERT_EQ(book.Ids(kStateActive).size(), 1u);
  ASSERT_TRUE(rpc_->Call(QStringLiteral("aria2.remove"), QJsonArray{active.result}).Ok());
  // Only 100 ms later aria2 is still asked, because the last reading held an active download; the
  // removal is seen.
  now = 10100;
  ASSERT_TRUE(engine.Poll());
  EXPECT_TRUE(book.Ids(kStateActive).empty());
  // A forced poll (a query from the owner) always asks.
  ASSERT_TRUE(rpc_->Call(QStringLiteral("aria2.addUri"),
                         QJsonArray{QJsonArray{FastUrl("small.bin")}, paused})
                  .Ok());
  now = 10200;
  ASSERT_TRUE(engine.Poll(true));
  // The first paused download and the newest one are listed; the removed one is not.
  EXPECT_EQ(book.Ids().size(), 2u);
}

TEST_F(EngineTest, WhileNoticesArriveQueriesAreAnsweredFromTheBook) {
  std::int64_t now = 0;
  DownloadBook book;
  DownloadEngine engine(*rpc_, book, EngineOptions{}, [&] { return now; });
  engine.SetNoticesLive(true);
  AddRequest request;
  request.url = SlowUrl("big.bin");
  // AddUrl returns the new identifier.
  ASSERT_EQ(engine.AddUrl(request), 1u);
  request.url = FastUrl("small.bin");
  request.fileName = QStringLiteral("second.bin");
  ASSERT_EQ(engine.AddUrl(request), 2u);
  ASSERT_TRUE(engine.Poll(true));  // the host's first full reading
  // Requests counts RPC calls, so any question to aria2 during the checks below would raise it.
  const std::uint64_t before = rpc_->Requests();
  auto ask = [&](const char* action, const char* parameter) {
    return engine.PerformAction(QLatin1String(action), QLatin1String(parameter));
  };
  struct Case {
    const char* action;
    const char* parameter;
    QString reply;
  };
  // Identifier 2 is paused and never started, so its size, progress and times are all 0.
  const Case cases[] = {
      {"GetDownloadIDsList", "", QStringLiteral("1 2 ")},
      {"GetDownloadIDsList", "0", QStringLiteral("1 2 ")},
      {"GetDownloadIDsList", "3", QString()},
      {"GetDownloadInfoByID", "2",
       QStringLiteral("<state>0</state><url>") + FastUrl("small.bin") +
           QStringLiteral(
               "</url><size>0</size><downloadedsize>0</downloadedsize><time>0</time><timeleft>0</timeleft>")},
      {"GetDownloadInfoByID", "99", QString()},
  };
  for (std::int64_t at : {1000, 30000, 59999}) {
    now = at;
    for (const Case& c : cases)
      EXPECT_EQ(ask(c.action, c.parameter), c.reply)
          << c.action << " " << c.parameter << " at " << at;
    EXPECT_TRUE(engine.Poll());  // within the idle interval: rests
  }
  EXPECT_EQ(rpc_->Requests(), before) << "aria2 was asked while the book was current";
  // Without the notices, the same query reads aria2 first.
  engine.SetNoticesLive(false);
  // With notices off, even a list query reads aria2 first.
  EXPECT_EQ(ask("GetDownloadIDsList", "0"), QStringLiteral("1 2 "));
  EXPECT_GT(rpc_->Requests(), before);
}

TEST_F(EngineTest, ANoticeRefreshesOnlyTheDownloadItNames) {
  DownloadBook book;
  DownloadEngine engine(*rpc_, book, EngineOptions{});
  engine.SetNoticesLive(true);
  AddRequest request;
  request.url = SlowUrl("big.bin");
  ASSERT_EQ(engine.AddUrl(request), 1u);
  request.fileName = QStringLiteral("second.bin");
  ASSERT_EQ(engine.AddUrl(request), 2u);
  const QString first = book.Find(1)->gid, second = book.Find(2)->gid;
  // Another client removes both; aria2 forgets them (they never started)
  // and announces each on its own.
  Aria2Rpc other;
  other.SetEndpoint(QStringLiteral("127.0.0.1"), process_->Port());
  other.SetSecret(process_->Secret());
  ASSERT_TRUE(other.Call(QStringLiteral("aria2.remove"), QJsonArray{first}).Ok());
  ASSERT_TRUE(other.Call(QStringLiteral("aria2.remove"), QJsonArray{second}).Ok());
  // aria2 removes them on its next turn.
  ASSERT_TRUE(WaitUntil([&] {
    for (const QString& gid : {first, second}) {
      const RpcReply r = other.Call(QStringLiteral("aria2.tellStatus"),
                                    QJsonArray{gid, QJsonArray{QStringLiteral("status")}});
      if (r.Ok()) return false;
    }
    return true;
  }));
  const std::uint64_t before = rpc_->Requests();
  engine.Notice(first);
  // One notice costs exactly one status request.
  EXPECT_EQ(rpc_->Requests(), before + 1) << "one status read for one notice";
  EXPECT_EQ(engine.PerformAction(QStringLiteral("GetDownloadIDsList"), QString()),
            QStringLiteral("2 "));
  // The second download keeps its paused state from the book.
  EXPECT_EQ(book.Find(2)->state, kStatePaused) << "a download the notice did not name was touched";
  engine.Notice(second);
  EXPECT_EQ(engine.PerformAction(QStringLiteral("GetDownloadIDsList"), QString()), QString());
  // A notice naming no download asks nothing.
  const std::uint64_t after = rpc_->Requests();
  // An empty gid produces no request.
  engine.Notice(QString());
  EXPECT_EQ(rpc_->Requests(), after);
}

TEST_F(EngineTest, ShutDownRunsOnlyAConfiguredCommand) {
  // With no shutdown command configured, the runner is never called.
  Act("ShutDown");
  EXPECT_TRUE(commands_.isEmpty());
  EngineOptions options;
  options.shutdownCommand = QStringLiteral("systemctl poweroff");
  // A second engine shares the fixture's client and book but has the shutdown command set.
  DownloadEngine configured(*rpc_, *book_, options);
  QStringList ran;
  configured.SetCommandRunner([&](const QString& command) {
    ran << command;
    return true;
  });
  configured.PerformAction(QStringLiteral("ShutDown"), QString());
  EXPECT_EQ(ran, QStringList{QStringLiteral("systemctl poweroff")});
}

TEST_F(EngineTest, SecretStaysOffTheCommandLineAndItsFileIsPrivate) {
  // The process's arguments are read from /proc; the secret must not appear among them.
  QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(process_->Pid()));
  ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
  const QByteArray args = cmdline.readAll();
  EXPECT_FALSE(args.contains(process_->Secret().toUtf8()));
  EXPECT_TRUE(args.contains("--rpc-listen-all=false"));
  const QFileInfo conf(Path("state/aria2.conf"));
  // aria2's configuration file has no group or other read or write bits.
  EXPECT_EQ(conf.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                  QFileDevice::WriteGroup | QFileDevice::WriteOther),
            QFileDevice::Permissions());
  // Without the secret aria2 refuses.
  Aria2Rpc stranger;
  stranger.SetEndpoint(QStringLiteral("127.0.0.1"), process_->Port());
  // A client without the secret is refused.
  EXPECT_FALSE(stranger.Call(QStringLiteral("aria2.getVersion")).Ok());
}

}  // namespace
}  // namespace kestrava::host
