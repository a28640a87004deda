// kestrava-host as a whole; see HostApp.h.
#include "host/core/HostApp.h"

#include "host/core/HostLog.h"
#include "host/core/HostVersion.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

namespace kestrava::host {

HostApp::HostApp(HostConfig config, HostTimings timings)
    : config_(std::move(config)), timings_(timings) {}

HostApp::~HostApp() { Stop(); }

bool HostApp::Start(QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (started_) return true;
  if (!QDir().mkpath(config_.stateDir))
    return fail(QStringLiteral("cannot create ") + config_.stateDir);
  // The download list (downloads.json) holds addresses that may carry a
  // user name and password: the folder is its owner's only.
  ::chmod(QFile::encodeName(config_.stateDir).constData(), 0700);

  if (config_.ExternalAria2()) {
    rpc_.SetEndpoint(config_.rpcHost, config_.rpcPort);
    rpc_.SetSecret(config_.rpcSecret);
    if (const RpcReply r = rpc_.Call(QStringLiteral("aria2.getVersion")); !r.Ok())
      return fail(QStringLiteral("aria2 at %1 does not answer: %2").arg(rpc_.Endpoint(), r.error));
    HostLog(QStringLiteral("using aria2 at %1").arg(rpc_.Endpoint()));
  } else {
    process_ = std::make_unique<Aria2Process>(Aria2Paths{
        config_.aria2Path, config_.stateDir + QStringLiteral("/aria2"), config_.downloadDir});
    QString why;
    if (!process_->Start(&why)) return fail(why);
    rpc_.SetEndpoint(QStringLiteral("127.0.0.1"), process_->Port());
    rpc_.SetSecret(process_->Secret());
    process_->SetOnDied([this](const QString& reason) { OnAria2Died(reason); });
    HostLog(QStringLiteral("aria2 started (process %1, RPC on 127.0.0.1:%2, downloads in %3)")
                .arg(process_->Pid())
                .arg(process_->Port())
                .arg(config_.downloadDir));
  }

  book_ = std::make_unique<DownloadBook>(config_.stateDir + QStringLiteral("/downloads.json"));
  QString loadError;
  if (!book_->Load(&loadError)) HostLog(QStringLiteral("download list set aside: ") + loadError);
  EngineOptions options;
  options.downloadDir = config_.downloadDir;
  options.limitMedium = config_.limitMedium;
  options.limitLow = config_.limitLow;
  options.limitAdjustable = config_.limitAdjustable;
  options.shutdownCommand = config_.shutdownCommand;
  options.idlePollMs = timings_.idlePollMs;
  engine_ = std::make_unique<DownloadEngine>(rpc_, *book_, options);
  notifier_.onNotice = [this](const QString&, const QString& gid) {
    if (stopped_ || !engine_) return;
    engine_->Notice(gid);
    DeliverEvents();
    if (onChange_) onChange_();
  };
  notifier_.onLiveChanged = [this](bool live) {
    if (!engine_) return;
    engine_->SetNoticesLive(live);
    // What happened while they did not arrive is read at once.
    if (live && !stopped_) {
      engine_->Poll(true);
      DeliverEvents();
    }
    UpdatePollRate();
  };
  // Until the notices arrive (and whenever they stop), every poll asks aria2.
  notifier_.Start(config_.ExternalAria2() ? config_.rpcHost : QStringLiteral("127.0.0.1"),
                  config_.ExternalAria2() ? config_.rpcPort : process_->Port());
  engine_->Poll(true);
  // Downloads found at start are not news to the plug-ins.
  engine_->TakeEvents();

  host_ = HostInterface::Create([this](const QString& action, const QString& parameter) {
    return Perform(action, parameter);
  });
  plugins_.LoadFolder(config_.pluginsDir, host_->Interface(), config_.language,
                      QString::fromLatin1(kInterfaceVersion));
  if (plugins_.Plugins().empty())
    HostLog(QStringLiteral("no plug-in loaded from %1; the host runs downloads only")
                .arg(config_.pluginsDir));
  plugins_.Start();

  auto every = [this](QTimer& timer, int ms, std::function<void()> fn) {
    timer.setInterval(ms);
    QObject::connect(&timer, &QTimer::timeout, [fn = std::move(fn)] { fn(); });
    timer.start();
  };
  every(timer5_, timings_.timer5Ms, [this] { plugins_.RaiseEvent(QStringLiteral("dm_timer_5")); });
  every(timer10_, timings_.timer10Ms,
        [this] { plugins_.RaiseEvent(QStringLiteral("dm_timer_10")); });
  every(timer60_, timings_.timer60Ms,
        [this] { plugins_.RaiseEvent(QStringLiteral("dm_timer_60")); });
  poll_.setTimerType(Qt::PreciseTimer);
  every(poll_, timings_.pollMs, [this] {
    engine_->Poll();
    DeliverEvents();
    if (onChange_) onChange_();
  });
  UpdatePollRate();
  restart_.setSingleShot(true);
  QObject::connect(&restart_, &QTimer::timeout, [this] { RestartAria2(); });
  started_ = true;
  return true;
}

QString HostApp::Perform(const QString& action, const QString& parameter) {
  // The language is the host's own answer; everything else is the engine's.
  const QString reply = action == u"GetLanguage" ? config_.language
                        : engine_                ? engine_->PerformAction(action, parameter)
                                                 : QString();
  if (config_.verbose) {
    // An added address may carry a password tag: never into the log.
    static const QRegularExpression secret(QStringLiteral("<password>.*</password>"),
                                           QRegularExpression::InvertedGreedinessOption);
    // Made safe before it is cut short, so a cut cannot keep half of a
    // password that the mask would have found whole.
    QString shown = parameter;
    shown.replace(secret, QStringLiteral("<password>***</password>"));
    shown = SafeLogLine(shown).left(200);
    HostLog(QStringLiteral("action %1 \"%2\" -> \"%3\"")
                .arg(action, shown, SafeLogLine(reply).left(200)));
  }
  if (engine_ && engine_->HasEvents()) ScheduleDelivery();
  return reply;
}

void HostApp::UpdatePollRate() {
  if (!engine_ || stopped_ || !poll_.isActive()) return;
  // A resting engine skips polls younger than the idle interval: the timer
  // comes a poll period later, so a tick that is a little late or early
  // still finds the interval over.
  const int ms = engine_->Resting() ? timings_.idlePollMs + timings_.pollMs : timings_.pollMs;
  if (poll_.interval() != ms) poll_.start(ms);
}

void HostApp::ScheduleDelivery() {
  if (deliveryQueued_) return;
  deliveryQueued_ = true;
  // After the plug-in's call has returned, never from inside it.
  QTimer::singleShot(0, [this] {
    deliveryQueued_ = false;
    DeliverEvents();
    if (onChange_) onChange_();
  });
}

void HostApp::DeliverEvents() {
  if (!engine_ || stopped_) return;
  // A plug-in's handler may call actions that queue further events; they
  // are taken in the next round of this loop.
  for (int round = 0; round < 100 && engine_->HasEvents(); ++round) {
    for (const HostEvent& e : engine_->TakeEvents()) {
      const QString name = e.Name(), data = e.Data();
      if (config_.verbose) HostLog(QStringLiteral("event %1 %2").arg(name, data));
      if (tap_) tap_(name, data);
      plugins_.RaiseEvent(name, data);
    }
  }
  // A download that started or stopped changes how often aria2 is polled.
  UpdatePollRate();
}

void HostApp::OnAria2Died(const QString& why) {
  if (stopped_) return;
  restartDelayMs_ = restartDelayMs_ == 0 ? timings_.restartFirstMs
                                         : std::min(restartDelayMs_ * 2, timings_.restartMaxMs);
  HostLog(QStringLiteral("%1; starting it again in %2 s").arg(why).arg(restartDelayMs_ / 1000.0));
  restart_.start(restartDelayMs_);
}

void HostApp::RestartAria2() {
  if (stopped_ || !process_) return;
  QString why;
  if (!process_->Start(&why)) {
    OnAria2Died(QStringLiteral("aria2 could not be started again: ") + why);
    return;
  }
  rpc_.SetEndpoint(QStringLiteral("127.0.0.1"), process_->Port());
  rpc_.SetSecret(process_->Secret());
  notifier_.Start(QStringLiteral("127.0.0.1"), process_->Port());
  HostLog(QStringLiteral("aria2 running again (process %1)").arg(process_->Pid()));
  restartDelayMs_ = 0;
  engine_->ReapplySettings();
  engine_->Poll(true);
  DeliverEvents();
}

void HostApp::Stop() {
  if (stopped_) return;
  stopped_ = true;
  for (QTimer* t : {&poll_, &timer5_, &timer10_, &timer60_, &restart_}) t->stop();
  notifier_.Stop();
  notifier_.onNotice = nullptr;
  notifier_.onLiveChanged = nullptr;
  plugins_.UnloadAll();
  if (host_) {
    host_->Detach();
    host_->Release();
    host_ = nullptr;
  }
  if (engine_) engine_->SaveBook(true);
  if (process_) {
    // aria2 writes its session when it shuts down.
    rpc_.Call(QStringLiteral("aria2.shutdown"));
    process_->Stop(5000);
  }
  if (started_) HostLog(QStringLiteral("stopped"));
}

}  // namespace kestrava::host
