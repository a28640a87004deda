// kestrava-host: a small download manager on aria2 that loads Kestrava
// plug-ins. Exit codes: 0 after a normal stop, 2 for bad options, 3 when
// aria2 cannot be started or reached, 1 for any other failure at start.
#include "host/core/HostApp.h"
#include "host/core/HostConfig.h"
#include "host/core/HostLog.h"
#include "host/core/HostVersion.h"
#include "host/core/QuitOnSignals.h"
#if KESTRAVA_HOST_DEMO
#include "host/demo/Demo.h"
#endif
#include "host/gui/MainWindow.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {

bool DisplayAvailable() {
  return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
         qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

void Print(FILE* to, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrava::host;
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  CommandLine cl = ParseCommandLine(arguments);
  if (cl.showHelp) {
    Print(stdout, cl.helpText);
    return 0;
  }
  if (cl.showVersion) {
    Print(stdout,
          QStringLiteral("%1 %2\n").arg(QLatin1String(kHostName), QLatin1String(kHostVersion)));
    return 0;
  }
  for (const QString& w : cl.warnings) Print(stderr, QStringLiteral("kestrava-host: %1\n").arg(w));
  if (!cl.problems.isEmpty()) {
    for (const QString& p : cl.problems)
      Print(stderr, QStringLiteral("kestrava-host: %1\n").arg(p));
    Print(stderr, QStringLiteral("Try 'kestrava-host --help'.\n"));
    return 2;
  }
  HostConfig& config = cl.config;
  const bool withWindow = !config.headless && !config.demo && DisplayAvailable();
  std::unique_ptr<QCoreApplication> app;
  if (withWindow) app = std::make_unique<QApplication>(argc, argv);
  else app = std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication::setApplicationName(QString::fromLatin1(kHostName));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(kHostVersion));

  // SIGINT and SIGTERM end the event loop; the stop then runs in order.
  QuitOnSignals quitOnSignals;
  if (!quitOnSignals.Install()) return 1;

#if KESTRAVA_HOST_DEMO
  std::unique_ptr<Demo> demo;
  if (config.demo) {
    demo = std::make_unique<Demo>();
    QString why;
    if (!demo->Prepare(config, &why)) {
      Print(stderr, QStringLiteral("kestrava-host: demo: %1\n").arg(why));
      return 1;
    }
  }
#else
  if (config.demo) {
    Print(stderr, QStringLiteral(
                      "kestrava-host: this build has no demo (the ICQ layers were not built)\n"));
    return 1;
  }
#endif

  HostApp host(config);
  QString error;
  if (!host.Start(&error)) {
    Print(stderr, QStringLiteral("kestrava-host: %1\n").arg(error));
    return error.contains(QLatin1String("aria2")) ? 3 : 1;
  }
  std::unique_ptr<MainWindow> window;
  if (withWindow) {
    window = std::make_unique<MainWindow>(host);
    window->show();
  }
#if KESTRAVA_HOST_DEMO
  if (demo) demo->Run(host);
#endif
  const int code = app->exec();
#if KESTRAVA_HOST_DEMO
  if (demo) demo->Finish();
#endif
  window.reset();
  host.Stop();
  return code;
}
