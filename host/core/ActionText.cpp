// Parsing and formatting of the PerformAction texts; see ActionText.h.
#include "host/core/ActionText.h"

#include <QUrl>

namespace kestrava::host {
namespace {

// isSpace covers all Unicode blanks, not only ASCII. Other_Format catches invisible characters
// such as zero-width characters or direction marks.
bool HasBlankOrControl(const QString& text) {
  for (QChar c : text) {
    if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
      return true;
  }
  return false;
}

// A folder below the download folder: relative, no "." or ".." steps, no
// empty steps, no control characters.
bool SafeSubFolder(const QString& path) {
  // For example, "a/b" passes, while "/a", "a\\b", "a//b", "a/" (trailing empty step) and "a/../b"
  // fail.
  if (path.isEmpty() || path.startsWith(u'/') || path.contains(u'\\')) return false;
  for (QChar c : path) {
    if (c.category() == QChar::Other_Control) return false;
  }
  const auto steps = path.split(u'/', Qt::KeepEmptyParts);
  for (const QString& step : steps) {
    if (step.isEmpty() || step == u"." || step == u"..") return false;
  }
  return true;
}

// Only separators, the names "." and "..", and control characters are refused. Blanks inside a
// name are allowed.
bool SafeFileName(const QString& name) {
  if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') ||
      name.contains(u'\\'))
    return false;
  for (QChar c : name) {
    if (c.category() == QChar::Other_Control) return false;
  }
  return true;
}

}  // namespace

// Only the first opening tag and the first closing tag after it count, so "<x>a</x><x>b</x>" gives
// "a". "<x></x>" gives an empty value, not nothing. Nesting and escaping are not handled.
std::optional<QString> TagValue(const QString& text, const QString& name) {
  const QString open = u'<' + name + u'>';
  const QString close = QStringLiteral("</") + name + u'>';
  const qsizetype start = text.indexOf(open);
  if (start < 0) return std::nullopt;
  const qsizetype from = start + open.size();
  const qsizetype end = text.indexOf(close, from);
  if (end < 0) return std::nullopt;
  return text.mid(from, end - from);
}

std::optional<QString> CheckedDownloadUrl(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || trimmed.size() > 8192 || HasBlankOrControl(trimmed)) return std::nullopt;
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != u"http" && scheme != u"https" && scheme != u"ftp" && scheme != u"ftps")
    return std::nullopt;
  if (url.host().isEmpty()) return std::nullopt;
  // The address is passed on percent-encoded in full, so it always leaves in one encoded form.
  return url.toString(QUrl::FullyEncoded);
}

AddParseResult ParseAddingUrl(const QString& parameter) {
  AddParseResult out;
  const auto address = TagValue(parameter, QStringLiteral("url"));
  if (!address) {
    out.error = QStringLiteral("no <url> tag");
    return out;
  }
  const auto url = CheckedDownloadUrl(*address);
  if (!url) {
    out.error = QStringLiteral("not an http, https or ftp address");
    return out;
  }
  AddRequest request;
  request.url = *url;
  // Tags after the address; the address itself never holds '<' once checked.
  const QString tags = parameter.mid(parameter.indexOf(QStringLiteral("</url>")) + 6);
  // Only a value that trims to exactly "1" starts the download. A missing tag, "0" or "true" leave
  // start false.
  request.start = TagValue(tags, QStringLiteral("start")).value_or(QString()).trimmed() == u"1";
  // An empty or blank tag counts as absent. Tags are checked in order: referer, file name, folder,
  // then credentials. The first bad one ends parsing with its error.
  if (auto v = TagValue(tags, QStringLiteral("referer"))) {
    const QString referer = v->trimmed();
    if (!referer.isEmpty()) {
      if (HasBlankOrControl(referer)) {
        out.error = QStringLiteral("bad <referer>");
        return out;
      }
      request.referer = referer;
    }
  }
  if (auto v = TagValue(tags, QStringLiteral("filename"))) {
    const QString name = v->trimmed();
    if (!name.isEmpty()) {
      if (!SafeFileName(name)) {
        out.error = QStringLiteral("<filename> must be a bare file name");
        return out;
      }
      request.fileName = name;
    }
  }
  if (auto v = TagValue(tags, QStringLiteral("savepath"))) {
    const QString folder = v->trimmed();
    if (!folder.isEmpty()) {
      if (!SafeSubFolder(folder)) {
        out.error = QStringLiteral("<savepath> must be a folder below the download folder");
        return out;
      }
      request.subFolder = folder;
    }
  }
  // User and password are kept untrimmed.
  if (auto v = TagValue(tags, QStringLiteral("user"))) request.user = *v;
  if (auto v = TagValue(tags, QStringLiteral("password"))) request.password = *v;
  // The user name may hold no blank or control character at all. The password may hold blanks, and
  // only CR and LF are refused in it.
  if (HasBlankOrControl(request.user) || request.password.contains(u'\n') ||
      request.password.contains(u'\r')) {
    out.error = QStringLiteral("bad <user> or <password>");
    return out;
  }
  out.request = std::move(request);
  return out;
}

QString FormatInfoReply(const InfoFields& info) {
  QString reply;
  reply.reserve(120 + info.url.size());
  reply += QStringLiteral("<state>");
  // A state outside 0..9 is written as '1', so state 12 gives "<state>1</state>". This keeps the
  // field one digit wide.
  reply += QChar(u'0' + static_cast<char16_t>(info.state >= 0 && info.state <= 9 ? info.state : 1));
  reply += QStringLiteral("</state><url>");
  reply += info.url;
  reply += QStringLiteral("</url><size>");
  reply += QString::number(info.size);
  reply += QStringLiteral("</size><downloadedsize>");
  reply += QString::number(info.downloaded);
  reply += QStringLiteral("</downloadedsize><time>");
  reply += QString::number(info.seconds);
  reply += QStringLiteral("</time><timeleft>");
  reply += QString::number(info.secondsLeft);
  reply += QStringLiteral("</timeleft>");
  return reply;
}

QString FormatIdList(const std::vector<std::uint32_t>& ids) {
  QString out;
  // Each id is followed by a blank, the last one included. No ids give an empty string.
  for (std::uint32_t id : ids) {
    out += QString::number(id);
    out += u' ';
  }
  return out;
}

std::vector<std::uint32_t> ParseIdList(const QString& text) {
  std::vector<std::uint32_t> ids;
  QString normalised = text;
  // Commas and semicolons become blanks and runs of blanks collapse. For example, "3 7, 12"
  // becomes "3 7 12" and yields 3, 7 and 12.
  normalised.replace(u',', u' ').replace(u';', u' ');
  normalised = normalised.simplified();
  const auto words = normalised.split(u' ', Qt::SkipEmptyParts);
  for (const QString& word : words) {
    bool ok = false;
    const qulonglong value = word.trimmed().toULongLong(&ok, 10);
    // Zero, values above 32 bits and non-numbers are skipped silently. Duplicates are kept in the
    // order typed.
    if (ok && value > 0 && value <= 0xFFFFFFFFull) ids.push_back(static_cast<std::uint32_t>(value));
  }
  return ids;
}

}  // namespace kestrava::host
