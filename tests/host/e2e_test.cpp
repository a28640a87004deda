// End to end: the host with the real Kestrava plug-in, a real aria2, the
// host's Range-honouring file server, the scripted OSCAR server and a
// scripted owner (our own ICQ client). The owner sends commands as plain ICQ
// messages and checks the bot's replies byte for byte (Windows-1251) and
// what aria2 did. The host's minute is shortened to three seconds so the
// bot's pacing (nine replies a minute) does not stretch the test.
#include "host/aria2/Aria2Rpc.h"
#include "host/demo/DemoSetup.h"

#include "host_fixture.h"

#include "icq/client/ICQClient.h"
#include "platform/CodePage.h"
#include "sim/OscarServer.h"

#include <QJsonObject>

namespace kestrava::host {
namespace {

using testing::WaitUntil;

std::string A(const char* utf8) { return AnsiText(utf8); }

class EndToEnd : public testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    QFile::remove(Path("plugins/liba.so"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRAVA_PLUGIN_PATH), Path("plugins/libKestrava.so")));
    QFile big(Path("files/big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(4 << 20, 'b'));
    big.close();
    slow_ = std::make_unique<FileServer>(dir_.File("files"));
    ASSERT_TRUE(slow_->Start());
    slow_->SetRateLimit(200 * 1024);

    ASSERT_TRUE(icq_.Start());
    QString why;
    accounts_ = PrepareDemoIni(Path("plugins"), icq_.LoginPort(), &why);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    kestrava::testing::OscarServerOptions options;
    options.autoMode = true;
    icq_.SetOptions(options);
    icq_.AddAccount(accounts_.botUin, accounts_.botPassword);
    icq_.AddAccount(accounts_.ownerUin, accounts_.ownerPassword);

    owner_.SetUIN(accounts_.ownerUin);
    owner_.SetPassword(accounts_.ownerPassword);
    owner_.SetICQServer("127.0.0.1");
    owner_.SetICQPort(icq_.LoginPort());
    owner_.SetDisableDirectConnections(true);
    owner_.OnMessageRecv = [this](TICQClient*, const std::string& text, const std::string& from) {
      if (from == std::to_string(accounts_.botUin)) replies_.push_back(text);
    };
    owner_.SignOn(0, false);
    ASSERT_TRUE(WaitUntil([&] { return owner_.SignedOn(); }));

    // A host in Russian: the replies checked below are the Russian ones.
    config_.language = QStringLiteral("russian");
    timings_.pollMs = 200;
    timings_.timer5Ms = 250;
    timings_.timer10Ms = 500;
    timings_.timer60Ms = 3000;
    ASSERT_TRUE(StartHost()) << startError_.toStdString();
    // The bot greets its owner when it is online (BotOnline is on).
    ASSERT_TRUE(WaitFor(A("ZA-Dod Включен")));
  }
  void TearDown() override {
    app_.reset();
    owner_.OnMessageRecv = nullptr;
    owner_.SignOff();
    icq_.Stop();
    HostFixture::TearDown();
  }
  void Send(const std::string& text) {
    seen_ = replies_.size();
    owner_.SendText(accounts_.botUin, text);
  }
  // Waits for a reply (after the last Send) that contains `text`.
  bool WaitFor(const std::string& text, int timeoutMs = 30000) {
    return WaitUntil(
        [&] {
          for (std::size_t i = seen_; i < replies_.size(); ++i)
            if (replies_[i].find(text) != std::string::npos) return true;
          return false;
        },
        timeoutMs);
  }
  std::string Reply(const std::string& startingWith) const {
    for (std::size_t i = seen_; i < replies_.size(); ++i)
      if (replies_[i].rfind(startingWith, 0) == 0) return replies_[i];
    return {};
  }
  QString GlobalLimit() {
    Aria2Rpc rpc;
    rpc.SetEndpoint(QStringLiteral("127.0.0.1"), app_->Process()->Port());
    rpc.SetSecret(app_->Process()->Secret());
    return rpc.Call(QStringLiteral("aria2.getGlobalOption"))
        .result.toObject()
        .value(QStringLiteral("max-overall-download-limit"))
        .toString();
  }
  QString SlowUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/big.bin").arg(slow_->Port());
  }
  int State(std::uint32_t id) {
    const DownloadRecord* r = app_->Engine().Book().Find(id);
    return r ? r->state : -1;
  }

  kestrava::testing::OscarServer icq_;
  std::unique_ptr<FileServer> slow_;
  DemoAccounts accounts_;
  TICQClient owner_;
  std::vector<std::string> replies_;
  std::size_t seen_ = 0;
};

TEST_F(EndToEnd, OwnerRunsTheDownloadManagerByMessages) {
  Send("help");
  ASSERT_TRUE(WaitFor(A(
      "Поддерживаемые команды  (LIST,ADDURL,STARTURL,START,STOP,STARTALL,STOPALL,SPEED,SHUTDOUN,PASS=,DISKSPACE,HELP,PacketON,PacketOFF)")));

  Send("list 9");
  ASSERT_TRUE(WaitFor(A("Список пуст")));

  // addurl: aria2 holds it, paused; the owner hears of the addition.
  const std::string slow = SlowUrl().toStdString();
  Send("addurl " + slow);
  ASSERT_TRUE(WaitFor(A("Добавлена закачка ID=1")));
  EXPECT_EQ(State(1), kStatePaused);

  Send("list 9");
  ASSERT_TRUE(WaitFor("ID= 1"));
  EXPECT_EQ(Reply("ID= 1"), A("ID= 1\rСтатус Пауза\rUrl ") + slow +
                                "\rSize  unknown\rTime 00:00:0\rTimeLeft 00:00:0\r");

  // starturl: added and started; it completes and the owner is told.
  const std::string fast = SampleUrl().toStdString();
  Send("starturl " + fast);
  ASSERT_TRUE(WaitFor(A("Добавлена закачка ID=2")));
  ASSERT_TRUE(WaitFor(A("ID=2  Закачано")));
  EXPECT_EQ(State(2), kStateComplete);

  Send("list 2");
  ASSERT_TRUE(WaitFor("ID= 2"));
  const std::string done = Reply("ID= 2");
  EXPECT_EQ(done.substr(0, done.find("\rTime ")),
            A("ID= 2\rСтатус Закачано\rUrl ") + fast + "\rSize  100% from 100 000");
  const std::string end = "\rTimeLeft 00:00:0\r";
  EXPECT_TRUE(done.size() > end.size() &&
              done.compare(done.size() - end.size(), end.size(), end) == 0);

  // start and stop by identifier.
  Send("start 1");
  ASSERT_TRUE(WaitFor(A("ID=1  Закачивается")));
  EXPECT_EQ(State(1), kStateActive);
  Send("stop 1");
  ASSERT_TRUE(WaitFor(A("ID=1  Поставлено на паузу")));
  EXPECT_EQ(State(1), kStatePaused);

  Send("startall");
  ASSERT_TRUE(WaitUntil([&] { return State(1) == kStateActive; }));
  Send("stopall");
  ASSERT_TRUE(WaitUntil([&] { return State(1) == kStatePaused; }));

  Send("speed 3");
  ASSERT_TRUE(WaitFor(A("Скорость изменена на низкую")));
  EXPECT_EQ(GlobalLimit(), QStringLiteral("102400"));
  Send("speed 1");
  ASSERT_TRUE(WaitFor(A("Скорость изменена на максимальную")));
  EXPECT_EQ(GlobalLimit(), QStringLiteral("0"));

  // One line per mounted volume: "<root> HDD =<free> Mb  of  <total> Mb".
  Send("diskspace");
  ASSERT_TRUE(WaitFor(" Mb  of  "));

  // Packet mode: the listing arrives as one message with both downloads.
  Send("PacketON");
  ASSERT_TRUE(WaitFor(A("Включен пакетный режим отправки сообщений")));
  Send("list 9");
  ASSERT_TRUE(WaitUntil([&] {
    for (std::size_t i = seen_; i < replies_.size(); ++i)
      if (replies_[i].find("ID= 1\r") != std::string::npos &&
          replies_[i].find("ID= 2\r") != std::string::npos)
        return true;
    return false;
  }));
  Send("PacketOFF");
  ASSERT_TRUE(WaitFor(A("Включен обычный режим отправки сообщений")));
}

}  // namespace
}  // namespace kestrava::host
