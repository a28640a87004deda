// kestrava-host --demo; see Demo.h.
//
// The demo's folder (under the XDG data folder, kestrava/demo) holds the
// plug-in copy with its INI and log, the host's aria2 state, the downloads
// and the sample files. The owner is a real ICQ client of our own ICQ layer,
// signed on to the local server before the bot, so the bot's greeting and
// replies reach it through the server like any other message.
#include "host/demo/Demo.h"

#include "sim/FileServer.h"
#include "host/core/HostApp.h"
#include "host/core/HostLog.h"
#include "host/demo/DemoSetup.h"

#include "icq/client/ICQClient.h"
#include "platform/CodePage.h"
#include "sim/OscarServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThread>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace kestrava::host {
namespace {

void Say(const std::string& utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

// A bot reply (Windows-1251, lines ended by CR) as terminal lines.
std::string ReplyForTerminal(const std::string& cp1251) {
  std::string text = Utf16ToUtf8(CodePageToUtf16(cp1251, CodePage::Win1251));
  std::string out = "bot> ";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (i + 1 < text.size()) out += "\n     ";
      continue;
    }
    out += static_cast<unsigned char>(c) < 0x20 && c != '\t' ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out + "\n";
}

}  // namespace

struct Demo::Impl {
  DemoAccounts accounts;
  QString root;
  std::unique_ptr<kestrava::testing::OscarServer> icq;
  std::unique_ptr<FileServer> files;
  std::unique_ptr<TICQClient> owner;
  std::unique_ptr<QSocketNotifier> input;
  std::string pending;
  bool ownerOnline = false;

  void OnInput() {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      Say("\n(end of input: stopping)\n");
      input->setEnabled(false);
      QCoreApplication::quit();
      return;
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t eol;
    while ((eol = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (line.empty()) continue;
      if (line == "quit" || line == "exit") {
        QCoreApplication::quit();
        return;
      }
      if (!owner || !owner->SignedOn()) {
        Say("(the owner is not signed on; message not sent)\n");
        continue;
      }
      // The server would drop it: say so rather than leave the line unanswered.
      if (icq->ConnectionOf(accounts.botUin) == 0) {
        Say("(the bot is not online yet; wait for its greeting and send it again)\n");
        continue;
      }
      owner->SendText(accounts.botUin, Utf16ToCodePage(Utf8ToUtf16(line), CodePage::Win1251));
    }
  }
};

Demo::Demo() : impl_(std::make_unique<Impl>()) {}

Demo::~Demo() { Finish(); }

bool Demo::Prepare(HostConfig& config, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  Impl& d = *impl_;
  d.root = DemoRoot();
  config.pluginsDir = d.root + QStringLiteral("/plugins");
  config.stateDir = d.root + QStringLiteral("/host");
  config.downloadDir = d.root + QStringLiteral("/downloads");
  config.headless = true;

  QString why;
  if (!InstallDemoPlugin(config.pluginsDir, &why)) return fail(why);
  const QString samples = d.root + QStringLiteral("/samples");
  if (!WriteSampleFiles(samples, &why)) return fail(why);

  d.icq = std::make_unique<kestrava::testing::OscarServer>();
  if (!d.icq->Start()) return fail(QStringLiteral("cannot start the local ICQ server"));
  d.accounts = PrepareDemoIni(config.pluginsDir, d.icq->LoginPort(), &why);
  if (!why.isEmpty()) return fail(why);
  kestrava::testing::OscarServerOptions options;
  options.autoMode = true;
  d.icq->SetOptions(options);
  d.icq->AddAccount(d.accounts.botUin, d.accounts.botPassword);
  d.icq->AddAccount(d.accounts.ownerUin, d.accounts.ownerPassword);

  d.files = std::make_unique<FileServer>(QFile::encodeName(samples).toStdString());
  if (!d.files->Start()) return fail(QStringLiteral("cannot start the sample file server"));
  // Slow enough that a download can be watched while it runs.
  d.files->SetRateLimit(1024 * 1024);

  // The owner signs on first, so the bot's greeting finds it online.
  d.owner = std::make_unique<TICQClient>();
  d.owner->SetUIN(d.accounts.ownerUin);
  d.owner->SetPassword(d.accounts.ownerPassword);
  d.owner->SetICQServer("127.0.0.1");
  d.owner->SetICQPort(d.icq->LoginPort());
  d.owner->SetDisableDirectConnections(true);
  d.owner->OnLogin = [&d](TICQClient*) { d.ownerOnline = true; };
  d.owner->OnMessageRecv = [&d](TICQClient*, const std::string& message, const std::string& from) {
    if (from == std::to_string(d.accounts.botUin)) Say(ReplyForTerminal(message));
  };
  d.owner->OnOfflineMsgRecv = [&d](TICQClient*, double, const std::string& message,
                                   const std::string& from) {
    if (from == std::to_string(d.accounts.botUin)) Say(ReplyForTerminal(message));
  };
  d.owner->OnError = [](TICQClient*, TErrorType, const std::string& text) {
    HostLog(QStringLiteral("owner's ICQ client: ") +
            QString::fromStdString(Utf16ToUtf8(CodePageToUtf16(text, CodePage::Win1252))));
  };
  d.owner->SignOn(0, false);
  QElapsedTimer clock;
  clock.start();
  while (!d.ownerOnline && clock.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(5);
  }
  if (!d.ownerOnline)
    return fail(QStringLiteral("the owner could not sign on to the local ICQ server"));
  return true;
}

void Demo::Run(HostApp& host) {
  Impl& d = *impl_;
  const QString sample = QStringLiteral("http://127.0.0.1:%1/").arg(d.files->Port());
  // clang-format off
  const std::string banner =
      "\nKestrava demo: a local ICQ server on 127.0.0.1:" + std::to_string(d.icq->LoginPort()) +
      ", the bot is UIN " + std::to_string(d.accounts.botUin) + ", you are its owner, UIN " +
      std::to_string(d.accounts.ownerUin) + ".\n"
      "Plug-in, Kestrava.INI and Kestrava.log: " + QFile::encodeName(host.Config().pluginsDir).toStdString() +
      "\nDownloads go to " + QFile::encodeName(host.Config().downloadDir).toStdString() +
      "\nType a message for the bot and press Enter; for example:\n"
      "  help\n  list 9\n  addurl " + sample.toStdString() + "sample-10mb.bin\n"
      "  starturl " + sample.toStdString() + "sample-1mb.bin\n"
      "  startall\n  packeton     (replies batched into long messages; packetoff for single ones)\n"
      "  diskspace\n"
      "Replies arrive as the bot sends them (at most nine a minute in the normal mode).\n"
      "'quit' or Ctrl+D or Ctrl+C stops the demo.\n\n";
  // clang-format on
  Say(banner);
  d.input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(d.input.get(), &QSocketNotifier::activated, [&d] { d.OnInput(); });
}

void Demo::Finish() {
  Impl& d = *impl_;
  d.input.reset();
  if (d.owner) {
    d.owner->OnMessageRecv = nullptr;
    d.owner->OnOfflineMsgRecv = nullptr;
    d.owner->OnError = nullptr;
    d.owner->SignOff();
    d.owner.reset();
  }
  if (d.files) d.files->Stop();
  // The ICQ server stays up until the host has stopped the bot, so the bot
  // signs off cleanly; it goes with this object.
}

}  // namespace kestrava::host
