// The owner's commands: every incoming message is shown and optionally
// logged (an owner-change password masked; strangers' messages cut short
// and limited in number); a message that begins with the owner-change
// password hands the bot to its sender, guesses being throttled; a message
// from the owner is read as a command found in its first 15 characters.
#include "bot/BotTexts.h"
#include "bot/DownloadFormat.h"
#include "bot/ZERoriBot.h"

namespace kestrava {

namespace {

constexpr std::string_view kPassKeyword = "pass=";
constexpr std::size_t kHeadLength = 15;

// The argument of a command: the message from 0-based `from` to its end.
std::string Tail(const std::string& msg, std::size_t from) {
  return from < msg.size() ? msg.substr(from) : std::string();
}

// A single character read as a number: a digit gives its value, anything
// else (or nothing) gives 0.
int DigitAt(const std::string& msg, std::size_t at) {
  if (at >= msg.size()) return 0;
  char c = msg[at];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

}  // namespace

void TZERoriBot::HandleMessage(const std::string& msg, const std::string& senderUin) {
  const std::string lower = LowerAscii(msg);
  const std::size_t passAt = lower.find(kPassKeyword);
  std::string shown = msg;
  if (passAt != std::string::npos) shown = msg.substr(0, passAt + kPassKeyword.size()) + "***";

  const bool fromOwner = senderUin == UINAnsv;
  if (fromOwner || strangersLoggedThisMinute_ < kStrangerLogsPerMinute) {
    if (!fromOwner) {
      // Strangers may send anything, as often as they like: a few of their
      // messages a minute are logged, and only their beginning.
      ++strangersLoggedThisMinute_;
      if (shown.size() > kStrangerLogChars) shown = shown.substr(0, kStrangerLogChars) + "...";
    }
    ShowLine(senderUin + ": " + shown);
    if (toLogFile) AddLogEntry("Received message from " + senderUin + "  Msg:" + shown);
  } else {
    ++strangersUnlogged_;
  }

  // An owner-change try is a message that begins with "pass=" (blanks
  // before it allowed); "pass=" further on belongs to a command.
  const std::size_t firstNonBlank = lower.find_first_not_of(" \t\r\n");
  if (OwnerChange && passAt != std::string::npos && passAt == firstNonBlank) {
    ChangeOwner(Tail(msg, passAt + kPassKeyword.size()), senderUin);
    return;
  }
  if (fromOwner) RunCommand(msg);
}

void TZERoriBot::LogUnloggedStrangers() {
  if (strangersUnlogged_ > 0) {
    const std::string note = "Received messages from strangers not logged in the last minute: " +
                             std::to_string(strangersUnlogged_);
    ShowLine(note);
    if (toLogFile) AddLogEntry(note);
  }
  strangersUnlogged_ = 0;
  strangersLoggedThisMinute_ = 0;
}

void TZERoriBot::RunCommand(const std::string& msg) {
  const std::string lower = LowerAscii(msg);
  const std::string_view head = std::string_view(lower).substr(0, kHeadLength);
  auto has = [&](std::string_view keyword) { return head.find(keyword) != std::string_view::npos; };
  // 0-based position of the keyword's first occurrence in the message.
  auto at = [&](std::string_view keyword) { return lower.find(keyword); };

  if (has("help")) {
    if (Client) Client->SendText(OwnerNumber(), texts::HelpText());
  } else if (has("list")) {
    ListDownloads(DigitAt(msg, at("list") + 5));
  } else if (has("starturl")) {
    AddUrl(Tail(msg, at("starturl") + 8), true);
  } else if (has("startall")) {
    PerformHostAction("StartAll", "");
  } else if (has("stopall")) {
    PerformHostAction("StopAll", "");
  } else if (has("addurl")) {
    AddUrl(Tail(msg, at("addurl") + 7), false);
  } else if (has("start")) {
    PerformHostAction("StartDownloads", Tail(msg, at("start") + 6));
  } else if (has("stop")) {
    PerformHostAction("StopDownloads", Tail(msg, at("stop") + 5));
  } else if (has("speed")) {
    int code = DigitAt(msg, at("speed") + 6);
    if (code != 0) SetSpeed(code);
  } else if (has("shutdown")) {
    PerformHostAction("ShutDown", "");
  } else if (has("diskspace")) {
    DiskSpaceReport();
  } else if (has("packet")) {
    SetPacketMode(has("packeton"));
  }
}

void TZERoriBot::ChangeOwner(const std::string& password, const std::string& senderUin) {
  if (PassChange.empty()) return;
  const OwnerChangeGuard::Outcome outcome = OwnerChangeLimit.Try(password, PassChange);
  if (outcome.verdict == OwnerChangeGuard::Verdict::Locked) return;
  if (outcome.verdict == OwnerChangeGuard::Verdict::Refused) {
    // Logged whatever toLogFile says: someone is trying to take the bot.
    const std::string note = "Owner change refused - wrong password from UIN:" + senderUin;
    ShowLine(note);
    AddLogEntry(note);
    if (outcome.lockMs != 0) {
      const std::string lock = "Owner change locked for " + std::to_string(outcome.lockMs / 60000) +
                               " minutes after repeated wrong passwords";
      ShowLine(lock);
      AddLogEntry(lock);
    }
    if (outcome.firstOfWindow) SendToOwner(texts::OwnerChangeRefused() + senderUin);
    return;
  }
  if (MessChangeUIN && Client)
    Client->SendText(OwnerNumber(), texts::ControlHandedTo() + senderUin);
  const std::string oldOwner = UINAnsv;
  UINAnsv = senderUin;
  if (Client && oldOwner != UINAnsv) Client->ReplaceContact(oldOwner, UINAnsv);
  if (oldOwner != UINAnsv) OwnerAuth.OwnerChanged(OwnerNumber());  // authorization with the owner
  if (!Settings().WriteOwner(UINAnsv)) {
    // The new owner holds until the plug-in is loaded again; say so.
    const std::string note = "New owner could not be saved to " + Settings().Path();
    ShowLine(note);
    AddLogEntry(note);
  }
  if (toLogFile) AddLogEntry("Change control to UIN:" + senderUin);
  if (Client) Client->SendText(OwnerNumber(), texts::ControlReceivedFrom() + oldOwner);
  ShowLine(texts::ControlHandedTo() + senderUin);
}

}  // namespace kestrava
