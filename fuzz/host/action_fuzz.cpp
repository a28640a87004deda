// Arbitrary "AddingURL" parameters and identifier lists through the host's
// parsers. A request that is accepted must keep the parser's promises: an
// address of an allowed scheme without blanks or control characters, a file
// name without folders, and a save path that stays below the download folder.
// A broken promise stops the fuzzer.
//
// The first byte chooses how the rest becomes text: UTF-8, Latin-1, or
// UTF-16 (as the plug-in boundary carries it).
#include <QDir>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzTarget.h"
#include "host/core/ActionText.h"

namespace {

using namespace kestrava::host;

[[noreturn]] void Broken(const char* promise, const QString& value) {
  std::fprintf(stderr, "broken promise: %s: \"%s\"\n", promise, value.toUtf8().constData());
  std::abort();
}

QString TextOf(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  const char* rest = reinterpret_cast<const char*>(data + 1);
  const auto n = static_cast<qsizetype>(size - 1);
  switch (data[0] % 3) {
    case 0: return QString::fromUtf8(rest, n);
    case 1: return QString::fromLatin1(rest, n);
    default: return QString(reinterpret_cast<const QChar*>(rest), n / 2);
  }
}

void CheckRequest(const AddRequest& r) {
  static const char* const kSchemes[] = {"http://", "https://", "ftp://", "ftps://"};
  bool schemeOk = false;
  for (const char* scheme : kSchemes)
    schemeOk |= r.url.startsWith(QLatin1String(scheme), Qt::CaseInsensitive);
  if (!schemeOk) Broken("scheme", r.url);
  for (QChar c : r.url) {
    if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
      Broken("no blanks or control characters", r.url);
  }
  if (!r.fileName.isEmpty()) {
    if (r.fileName.contains(u'/') || r.fileName == u"." || r.fileName == u".." ||
        r.fileName.contains(QChar(0)))
      Broken("bare file name", r.fileName);
  }
  const QString base = QStringLiteral("/srv/downloads");
  const QString dir = QDir::cleanPath(base + u'/' + r.subFolder);
  if (dir != base && !dir.startsWith(base + u'/')) Broken("below the download folder", r.subFolder);
  if (r.subFolder.contains(QChar(0))) Broken("no NUL in the save path", r.subFolder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString text = TextOf(data, size);
  const AddParseResult parsed = ParseAddingUrl(text);
  if (parsed.request) CheckRequest(*parsed.request);
  // The same text as a bare address, as the bot sends "addurl ADDRESS".
  const AddParseResult wrapped = ParseAddingUrl(
      QStringLiteral("<url>") + text + QStringLiteral("</url><start>1</start><hidden>1</hidden>"));
  if (wrapped.request) CheckRequest(*wrapped.request);
  if (auto checked = CheckedDownloadUrl(text)) {
    AddRequest r;
    r.url = *checked;
    CheckRequest(r);
  }
  (void)ParseIdList(text);
  return 0;
}
