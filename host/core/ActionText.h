// Texts exchanged with a plug-in through IDMInterface.PerformAction: the
// parameter of "AddingURL" taken apart, the reply of "GetDownloadInfoByID"
// and of "GetDownloadIDsList" put together, and the checks an added address
// and its optional tags must pass before they reach the download engine.
//
// Everything here is pure and works on Qt strings (UTF-16, as the plug-in
// boundary is). Thread: any.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrava::host {

// One "AddingURL" request after parsing and checking.
struct AddRequest {
  QString url;         // fully percent-encoded http, https, ftp or ftps address
  bool start = false;  // "<start>1</start>"
  QString referer;     // "<referer>": sent as the Referer header
  QString fileName;    // "<filename>": a bare file name, no folders
  QString subFolder;   // "<savepath>": a folder below the download folder
  QString user;        // "<user>": HTTP/FTP user name
  QString password;    // "<password>": HTTP/FTP password
};

struct AddParseResult {
  std::optional<AddRequest> request;
  QString error;  // why the request was refused, when `request` is empty
};

// Parses "<url>ADDRESS</url>[more tags]<start>0|1</start><hidden>1</hidden>".
// The address is trimmed; unknown tags are ignored. Refuses addresses that
// are not http, https, ftp or ftps, have no host or hold blanks or control
// characters, and tags that would write outside the download folder.
AddParseResult ParseAddingUrl(const QString& parameter);

// The text between the first "<name>" and the "</name>" after it, if both
// are present.
std::optional<QString> TagValue(const QString& text, const QString& name);

// Checks one address and returns it fully encoded, or nothing.
std::optional<QString> CheckedDownloadUrl(const QString& text);

// What "GetDownloadInfoByID" answers for one download.
struct InfoFields {
  int state = 0;  // the host's state digit 0..6
  QString url;
  std::int64_t size = 0;         // total bytes, 0 when unknown
  std::int64_t downloaded = 0;   // bytes so far
  std::int64_t seconds = 0;      // time spent downloading
  std::int64_t secondsLeft = 0;  // estimated, 0 when unknown
};

// "<state>D</state><url>U</url><size>N</size><downloadedsize>N</downloadedsize>
//  <time>N</time><timeleft>N</timeleft>" (one line): the state digit is the
// 8th character and the address starts at the 22nd.
QString FormatInfoReply(const InfoFields& info);

// Identifiers each followed by one blank ("3 7 12 "); empty for none.
QString FormatIdList(const std::vector<std::uint32_t>& ids);

// Identifiers typed by the owner ("3 7, 12"): decimal numbers separated by
// blanks (commas and semicolons also separate); anything else is skipped.
std::vector<std::uint32_t> ParseIdList(const QString& text);

}  // namespace kestrava::host
