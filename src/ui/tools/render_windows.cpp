// kestrava_render_windows: renders both settings windows, filled from a
// sample INI file, to PNG files, each under a plain caption bar that shows
// the window's title (the offscreen platform draws no window frame).
//
//   kestrava_render_windows <output folder>
//
// writes settings-window.png and connection-window.png there (the windows of
// a host in Russian), and settings-window-en.png and connection-window-en.png
// (those of a host in English). It runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "bot/ZERoriBot.h"
#include "platform/CodePage.h"
#include "ui/FormDll.h"
#include "ui/form/SampleSettings.h"
#include "ui/SettingsWindows.h"
#include "ui/WindowStyle.h"
#include "ui/uConnectionSetings.h"

namespace {

using namespace kestrava;

// The window's client area under a caption bar with its title, icon and
// close box, inside a one-pixel frame.
QImage Framed(QWidget* window) {
  constexpr int kCaption = 22;
  const QPixmap client = window->grab();
  QImage image(client.width() + 2, client.height() + kCaption + 1, QImage::Format_ARGB32);
  image.fill(QColor(0x2B, 0x57, 0x9A));
  QPainter p(&image);
  p.drawPixmap(1, 1 + (kCaption - 16) / 2, window->windowIcon().pixmap(16, 16));
  QFont captionFont = WindowFont(FontFace::MsSansSerif, 9, true);
  p.setFont(captionFont);
  p.setPen(Qt::white);
  p.drawText(QRect(22, 0, image.width() - 46, kCaption), Qt::AlignVCenter | Qt::AlignLeft,
             window->windowTitle());
  p.drawText(QRect(image.width() - 22, 0, 20, kCaption), Qt::AlignCenter, QStringLiteral("×"));
  p.drawPixmap(1, kCaption, client);
  return image;
}

bool Save(QWidget* window, const QDir& folder, const char* name) {
  const QString path = folder.filePath(QString::fromLatin1(name));
  if (!Framed(window).save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.exists() && !QDir().mkpath(out.path())) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  QTemporaryDir folder;
  if (!folder.isValid()) return 1;

  struct Scene {
    const char* openParameter;  // OpenSettings' parameter
    const char* settingsFile;
    const char* connectionFile;
  };
  const Scene scenes[] = {
      {"<language>russian</language>", "settings-window.png", "connection-window.png"},
      {"<language>english</language>", "settings-window-en.png", "connection-window-en.png"},
  };
  int status = 0;
  {
    TZERoriBot bot({{}, MakeSettingsWindows});
    auto& windows = static_cast<SettingsWindows&>(*bot.Windows());
    bot.SetPluginFolder(folder.path().toStdString() + "/");
    WriteSampleSettings(bot.Settings());
    for (const Scene& scene : scenes) {
      bot.OpenSettingsWindow(scene.openParameter);
      windows.ShowConnectionState(1);  // as a bot online shows it
      bot.ShowLine("Connecting.....");
      bot.ShowLine("Online!! :)");
      bot.ShowLine("398765432: list 3");
      windows.OpenConnection();
      QApplication::processEvents();
      if (!Save(windows.SettingsWindow(), out, scene.settingsFile)) status = 1;
      if (!Save(windows.ConnectionWindow(), out, scene.connectionFile)) status = 1;
      windows.CloseAll();
    }
  }  // The plug-in object closes its windows as it goes.
  return status;
}
