// The owner's download commands carried out through the host's
// PerformAction: listing downloads of one state, adding an address, changing
// the speed mode.
#include "bot/BotTexts.h"
#include "bot/DownloadFormat.h"
#include "bot/ZERoriBot.h"
#include "platform/CodePage.h"

namespace kestrava {

namespace {

// Removes everything up to the end of the first `tag`; false when absent.
bool SkipPast(std::string_view& text, std::string_view tag) {
  std::size_t at = text.find(tag);
  if (at == std::string_view::npos) return false;
  text.remove_prefix(at + tag.size());
  return true;
}

// The text before the first `closing` tag, removing it and the tag. A
// missing closing tag takes the rest of the text.
std::string TakeUntil(std::string_view& text, std::string_view closing) {
  std::size_t at = text.find(closing);
  if (at == std::string_view::npos) {
    std::string field(text);
    text = {};
    return field;
  }
  std::string field(text.substr(0, at));
  text.remove_prefix(at + closing.size());
  return field;
}

// One tag pair: a missing opening tag leaves the field empty and the text
// as it is.
std::string TakeTag(std::string_view& text, std::string_view opening, std::string_view closing) {
  if (!SkipPast(text, opening)) return {};
  return TakeUntil(text, closing);
}

// The "GetDownloadIDsList" parameter of a list code; false for codes the
// host is not asked about.
bool ListParameter(int code, std::string_view& parameter) {
  switch (code) {
    case 0: parameter = "3"; return true;
    case 2: parameter = "2"; return true;
    case 3: parameter = "0"; return true;
    case 4: parameter = "4"; return true;
    case 9: parameter = ""; return true;
    default: return false;
  }
}

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The host's answer to "GetDownloadInfoByID" begins with fixed positions:
//   <state>D</state><url>URL</url><size>...
// the state digit D is its 8th character (index 7) and the address starts
// at its 22nd (after the 21 characters "<state>D</state><url>"). These are
// positions, not tags: the host promises this layout, and an answer that
// breaks it reads as state 0 with whatever text follows position 21.
constexpr std::size_t kInfoStateDigitAt = 7;
constexpr std::size_t kInfoUrlAt = 21;

}  // namespace

std::string TZERoriBot::PerformHostAction(std::string_view action, std::string_view parameter) {
  if (host_ == nullptr) return {};
  return host_->PerformAction(action, parameter);
}

void TZERoriBot::ListDownloads(int code) {
  std::string_view parameter;
  std::string ids;
  if (ListParameter(code, parameter)) ids = PerformHostAction("GetDownloadIDsList", parameter);
  if (ids.empty()) {
    SendToOwner(ReplyText(texts::Phrase::ListEmpty));
    return;
  }
  // The host's identifiers, each followed by one blank (the last may lack
  // it); the first kMaxDownloadIds of them are answered.
  std::vector<std::string> downloadIds;
  std::string_view rest = ids;
  while (!rest.empty() && downloadIds.size() < kMaxDownloadIds) {
    std::size_t blank = rest.find(' ');
    downloadIds.emplace_back(rest.substr(0, blank));
    rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
  }
  for (const std::string& id : downloadIds)
    SendToOwner(FormatListReply(id, ReadDownloadInfo(id), ReplyLanguage()));
}

DownloadInfo TZERoriBot::ReadDownloadInfo(const std::string& identifier) {
  const std::string reply = PerformHostAction("GetDownloadInfoByID", identifier);
  DownloadInfo info;
  const char digit = reply.size() > kInfoStateDigitAt ? reply[kInfoStateDigitAt] : '\0';
  const int state = digit >= '0' && digit <= '9' ? digit - '0' : 0;
  info.StateText = texts::ListStateName(state, ReplyLanguage());
  std::string_view text = reply;
  text.remove_prefix(std::min(kInfoUrlAt, text.size()));
  info.Url = TakeUntil(text, "</url>");
  info.Size = TakeTag(text, "<size>", "</size>");
  info.DownloadedSize = TakeTag(text, "<downloadedsize>", "</downloadedsize>");
  info.Time = TakeTag(text, "<time>", "</time>");
  info.TimeLeft = TakeTag(text, "<timeleft>", "</timeleft>");
  return info;
}

void TZERoriBot::AddUrl(std::string_view text, bool start) {
  while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
  const std::string_view tail =
      start ? "<start>1</start><hidden>1</hidden>" : "<start>0</start><hidden>1</hidden>";
  std::string parameter = "<url>";
  std::size_t lt = text.find('<');
  if (lt != std::string_view::npos) {
    parameter += text.substr(0, lt);
    parameter += "</url>";
    parameter += text.substr(lt);
  } else {
    parameter += text;
    parameter += "</url>";
  }
  parameter += tail;
  PerformHostAction("AddingURL", parameter);
}

void TZERoriBot::SetSpeed(int code) {
  if (code > 5 || code < 1) return;
  PerformHostAction("ChangeSpeed", std::to_string(code - 1));
  if (settings_.MessStatDown)
    SendToOwner(ReplyText(texts::Phrase::SpeedChangedTo) + texts::SpeedName(code, ReplyLanguage()));
}

}  // namespace kestrava
