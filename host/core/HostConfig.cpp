// Configuration file and command line; see HostConfig.h.
#include "host/core/HostConfig.h"

#include "host/core/HostVersion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace kestrava::host {
namespace {

// Takes the first non-empty of LC_ALL, LC_MESSAGES and LANG, so LC_ALL=C hides a Russian LANG. It
// compares only the prefix: "ru_RU.UTF-8" gives "russian", while "C", an empty locale or any other
// language gives "english".
QString LanguageFromLocale() {
  QString lang = qEnvironmentVariable("LC_ALL");
  if (lang.isEmpty()) lang = qEnvironmentVariable("LC_MESSAGES");
  if (lang.isEmpty()) lang = qEnvironmentVariable("LANG");
  if (lang.startsWith(QLatin1String("ru"))) return QStringLiteral("russian");
  if (lang.startsWith(QLatin1String("uk"))) return QStringLiteral("ukrainian");
  if (lang.startsWith(QLatin1String("be"))) return QStringLiteral("belarusian");
  return QStringLiteral("english");
}

// Splits at the last colon, so a bracketed IPv6 host keeps its own colons: "[::1]:6800" gives host
// "::1" and port 6800. `host` and `port` are written only on success, so a bad text leaves the
// earlier endpoint in place.
bool ParseEndpoint(const QString& text, QString& host, std::uint16_t& port) {
  const qsizetype colon = text.lastIndexOf(u':');
  // A missing colon (-1) or a leading colon (":6800", no host) is rejected.
  if (colon <= 0) return false;
  QString h = text.left(colon);
  if (h.startsWith(u'[') && h.endsWith(u']')) h = h.mid(1, h.size() - 2);
  bool ok = false;
  const uint p = text.mid(colon + 1).toUInt(&ok);
  // Port 0 is refused because HostConfig treats rpcPort 0 as unset.
  if (!ok || p == 0 || p > 65535 || h.isEmpty()) return false;
  host = h;
  port = static_cast<std::uint16_t>(p);
  return true;
}

// Returns an empty string both for an unreadable file and for an empty one; only the first sets
// `why`, and the caller tells the two apart by that.
QString ReadSecretFile(const QString& path, QString* why) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (why) *why = f.errorString();
    return {};
  }
  // Reads at most 4096 bytes and trims them, so the usual trailing newline is not part of the
  // secret.
  return QString::fromUtf8(f.read(4096)).trimmed();
}

}  // namespace

bool ValidSpeedLimit(const QString& text) {
  // One to twelve digits with at most one K or M in either case: "500K", "2m" and "0" pass, while
  // "1.5M", "1G", " 5K" and "" fail. The digit cap keeps the number bounded.
  static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,12}[KkMm]?$"));
  return pattern.match(text).hasMatch();
}

// The order of the list is the search order DefaultConfig uses.
QStringList PluginFolderCandidates() {
  QStringList out;
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    out << data + QStringLiteral("/kestrava/plugins");
  // The command line is read before the application object exists: then
  // the program's folder comes from the kernel.
  const QString program =
      QCoreApplication::instance()
          ? QCoreApplication::applicationDirPath()
          : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
                .absolutePath();
  // The program's folder is empty only when QCoreApplication gives none, and then no
  // installation-relative folders are added.
  if (!program.isEmpty()) {
    // After cleanPath, "/usr/bin/../share/kestrava/plugins" becomes "/usr/share/kestrava/plugins".
    const QString prefix = program + QStringLiteral("/../");
    out << QDir::cleanPath(prefix + QStringLiteral("share/kestrava/plugins"));
#ifdef KESTRAVA_PLUGIN_INSTALL_DIR
    out << QDir::cleanPath(prefix + QStringLiteral(KESTRAVA_PLUGIN_INSTALL_DIR));
#endif
  }
#ifdef KESTRAVA_PLUGIN_BUILD_DIR
  out << QStringLiteral(KESTRAVA_PLUGIN_BUILD_DIR);
#endif
  // removeDuplicates keeps each path's first occurrence, so the search order stays as built.
  out.removeDuplicates();
  return out;
}

// The plug-in folder starts as the user's data path and is replaced by the first candidate that
// exists. If none exists, the user's path stays, even though it is absent.
HostConfig DefaultConfig() {
  HostConfig c;
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // Some desktops report no download location; ~/Downloads is then used as is.
  if (downloads.isEmpty()) downloads = QDir::homePath() + QStringLiteral("/Downloads");
  c.configFile = config + QStringLiteral("/kestrava/kestrava-host.conf");
  c.pluginsDir = data + QStringLiteral("/kestrava/plugins");
  for (const QString& folder : PluginFolderCandidates()) {
    if (QFileInfo(folder).isDir()) {
      c.pluginsDir = folder;
      break;
    }
  }
  c.stateDir = data + QStringLiteral("/kestrava/host");
  c.downloadDir = downloads;
  c.aria2Path = QStringLiteral("aria2c");
  c.language = LanguageFromLocale();
  return c;
}

// Each helper validates the value before writing its target, so a rejected value leaves `c`
// unchanged. Keys are matched exactly; ReadConfigFile lowercases them first.
bool ApplyConfigValue(HostConfig& c, const QString& key, const QString& value, QString* why) {
  auto bad = [&](const QString& reason) {
    if (why) *why = reason;
    return false;
  };
  auto flag = [&](bool& target) {
    const QString v = value.toLower();
    // Accepts 1/true/yes/on and 0/false/no/off in any case; anything else is an error.
    if (v == u"1" || v == u"true" || v == u"yes" || v == u"on") target = true;
    else if (v == u"0" || v == u"false" || v == u"no" || v == u"off") target = false;
    else return bad(QStringLiteral("expected true or false"));
    return true;
  };
  auto limit = [&](QString& target) {
    if (!ValidSpeedLimit(value))
      return bad(QStringLiteral("expected digits with an optional K or M"));
    target = value;
    return true;
  };
  auto folder = [&](QString& target) {
    if (value.isEmpty()) return bad(QStringLiteral("empty folder"));
    // Only a leading "~/" is expanded: "~/dl" becomes home + "/dl", while "~" alone or "~user" is
    // kept. cleanPath also drops doubled and trailing slashes.
    target = QDir::cleanPath(value.startsWith(QLatin1String("~/")) ? QDir::homePath() + value.mid(1)
                                                                   : value);
    return true;
  };
  if (key == u"plugins") return folder(c.pluginsDir);
  if (key == u"state-dir") return folder(c.stateDir);
  if (key == u"download-dir") return folder(c.downloadDir);
  if (key == u"aria2") {
    if (value.isEmpty()) return bad(QStringLiteral("empty program"));
    c.aria2Path = value;
    return true;
  }
  if (key == u"rpc") {
    // An empty value clears the host, so ExternalAria2() turns false and a child aria2 is started
    // again.
    if (value.isEmpty()) {
      c.rpcHost.clear();
      c.rpcPort = 0;
      return true;
    }
    if (!ParseEndpoint(value, c.rpcHost, c.rpcPort))
      return bad(QStringLiteral("expected HOST:PORT"));
    return true;
  }
  if (key == u"rpc-secret") {
    // Any value is taken, including an empty one.
    c.rpcSecret = value;
    return true;
  }
  if (key == u"limit-medium") return limit(c.limitMedium);
  if (key == u"limit-low") return limit(c.limitLow);
  if (key == u"limit-adjustable") return limit(c.limitAdjustable);
  if (key == u"shutdown-command") {
    c.shutdownCommand = value;
    return true;
  }
  if (key == u"language") {
    if (value.isEmpty()) return bad(QStringLiteral("empty language name"));
    c.language = value;
    return true;
  }
  if (key == u"headless") return flag(c.headless);
  return bad(QStringLiteral("unknown key"));
}

// Unlike an explicit --config, a missing file is skipped silently.
void ReadConfigFile(const QString& path, HostConfig& config, QStringList& problems) {
  QFile file(path);
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly)) {
    problems << path + QStringLiteral(": ") + file.errorString();
    return;
  }
  // The size is checked only after opening, so an unreadable file is reported as such rather than
  // as too large.
  if (file.size() > 1024 * 1024) {
    problems << path + QStringLiteral(": too large for a configuration file");
    return;
  }
  int number = 0;
  while (!file.atEnd()) {
    // Every line is counted, blank and comment lines included, so the reported numbers match the
    // file.
    ++number;
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';')) continue;
    const qsizetype eq = line.indexOf(u'=');
    // A line without '=' (-1) or one starting with it (0, no key) is reported and skipped.
    if (eq <= 0) {
      problems << QStringLiteral("%1:%2: expected key = value").arg(path).arg(number);
      continue;
    }
    const QString key = line.left(eq).trimmed().toLower();
    // Only the first '=' splits the line, so a value such as a command may itself contain '='.
    const QString value = line.mid(eq + 1).trimmed();
    QString why;
    if (!ApplyConfigValue(config, key, value, &why))
      problems << QStringLiteral("%1:%2: %3: %4").arg(path).arg(number).arg(key, why);
  }
}

// Settings are applied in this order: defaults, then the file, then the options in kDirect, then
// the secret, then the switches. A later source overwrites an earlier one.
CommandLine ParseCommandLine(const QStringList& arguments) {
  CommandLine out;
  out.config = DefaultConfig();
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("A small download manager on aria2 that hosts Kestrava plug-ins.\n"
                     "Settings come from %1, then from these options.")
          .arg(out.config.configFile));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and exit."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Show the version and exit."));
  struct Valued {
    const char* name;
    const char* value;
    const char* text;
  };
  static const Valued kValued[] = {
      {"config", "file", "Read the settings from this file."},
      {"plugins", "dir", "Load plug-in libraries from this folder."},
      {"state-dir", "dir", "Keep aria2's session and the download list here."},
      {"download-dir", "dir", "Save downloads in this folder."},
      {"aria2", "program", "The aria2c program to start."},
      {"rpc", "host:port", "Use a running aria2 at this JSON-RPC address instead."},
      {"rpc-secret-file", "file", "Read that aria2's RPC secret from this file."},
      {"limit-medium", "speed", "Speed limit of the medium mode (e.g. 500K)."},
      {"limit-low", "speed", "Speed limit of the low mode (e.g. 100K)."},
      {"limit-adjustable", "speed", "Speed limit of the adjustable mode (e.g. 1M)."},
      {"shutdown-command", "command", "Command run when a plug-in asks to shut down."},
      {"language", "name", "Language name told to plug-ins (english, russian, ...)."},
  };
  parser.addOption(help);
  parser.addOption(version);
  for (const Valued& v : kValued)
    parser.addOption(QCommandLineOption(QString::fromLatin1(v.name), QString::fromLatin1(v.text),
                                        QString::fromLatin1(v.value)));
  const QCommandLineOption headless(QStringLiteral("headless"),
                                    QStringLiteral("Run without any window."));
  const QCommandLineOption demo(
      QStringLiteral("demo"),
      QStringLiteral("Start a local ICQ server, a bot and a chat as its owner."));
  const QCommandLineOption verbose(QStringLiteral("verbose"),
                                   QStringLiteral("Log every host event."));
  parser.addOption(headless);
  parser.addOption(demo);
  parser.addOption(verbose);
  // The help text is taken before parsing, so it is there even when parsing fails.
  out.helpText = parser.helpText();

  QStringList argv = arguments;
  // QCommandLineParser treats the first element as the program name, and `arguments` comes without
  // one.
  argv.prepend(QStringLiteral("kestrava-host"));
  if (!parser.parse(argv)) {
    out.problems << parser.errorText();
    // On a parse error the config stays at its defaults; the file is not read.
    return out;
  }
  if (!parser.positionalArguments().isEmpty())
    out.problems << QStringLiteral("unexpected argument: ") + parser.positionalArguments().first();
  out.showHelp = parser.isSet(help);
  out.showVersion = parser.isSet(version);
  // Help and version return before the file is read, so a broken file cannot hide them.
  if (out.showHelp || out.showVersion) return out;

  if (parser.isSet(QStringLiteral("config"))) {
    out.config.configFile = parser.value(QStringLiteral("config"));
    // An explicitly named file that is missing is fatal, unlike the silently skipped default.
    if (!QFile::exists(out.config.configFile))
      out.problems << out.config.configFile + QStringLiteral(": no such file");
  }
  // The file's complaints go to `warnings`, which the header marks as not fatal.
  ReadConfigFile(out.config.configFile, out.config, out.warnings);
  // Each option shares its name with a file key, so ApplyConfigValue checks both alike. "config"
  // and "rpc-secret-file" are handled separately, and no option carries the secret itself.
  static const char* const kDirect[] = {
      "plugins",   "state-dir",        "download-dir",     "aria2",   "rpc", "limit-medium",
      "limit-low", "limit-adjustable", "shutdown-command", "language"};
  for (const char* name : kDirect) {
    const QString key = QString::fromLatin1(name);
    if (!parser.isSet(key)) continue;
    QString why;
    if (!ApplyConfigValue(out.config, key, parser.value(key), &why))
      out.problems << QStringLiteral("--%1: %2").arg(key, why);
  }
  // A secret file wins over the environment, and either overrides a secret from the configuration
  // file.
  if (parser.isSet(QStringLiteral("rpc-secret-file"))) {
    QString why;
    out.config.rpcSecret = ReadSecretFile(parser.value(QStringLiteral("rpc-secret-file")), &why);
    if (!why.isEmpty()) out.problems << QStringLiteral("--rpc-secret-file: ") + why;
  } else if (qEnvironmentVariableIsSet("KESTRAVA_RPC_SECRET")) {
    out.config.rpcSecret = qEnvironmentVariable("KESTRAVA_RPC_SECRET");
  }
  // The switches can only turn settings on, so a "headless = true" in the file cannot be turned
  // off here.
  if (parser.isSet(headless)) out.config.headless = true;
  if (parser.isSet(demo)) out.config.demo = true;
  if (parser.isSet(verbose)) out.config.verbose = true;
  return out;
}

}  // namespace kestrava::host
