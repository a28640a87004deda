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

  const bool fromOwner = senderUin == settings_.UINAnsv;
  if (fromOwner) OwnerSeen();  // a held greeting goes before the answer
  if (fromOwner || strangersLoggedThisMinute_ < kStrangerLogsPerMinute) {
    if (!fromOwner) {
      // Strangers may send anything, as often as they like: a few of their
      // messages a minute are logged, and only their beginning.
      ++strangersLoggedThisMinute_;
      if (shown.size() > kStrangerLogChars) shown = shown.substr(0, kStrangerLogChars) + "...";
    }
    ShowLine(senderUin + ": " + shown);
    if (settings_.toLogFile) AddLogEntry("Received message from " + senderUin + "  Msg:" + shown);
  } else {
    ++strangersUnlogged_;
  }

  // An owner-change try is a message that begins with "pass=" (blanks
  // before it allowed); "pass=" further on belongs to a command.
  const std::size_t firstNonBlank = lower.find_first_not_of(" \t\r\n");
  if (settings_.OwnerChange && passAt != std::string::npos && passAt == firstNonBlank) {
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
    if (settings_.toLogFile) AddLogEntry(note);
  }
  strangersUnlogged_ = 0;
  strangersLoggedThisMinute_ = 0;
}

void TZERoriBot::RunCommand(const std::string& msg) {
  const std::string lower = LowerAscii(msg);
  const std::string_view head = std::string_view(lower).substr(0, kHeadLength);

  // A command found in the message: where its argument starts (0-based,
  // possibly past the end, which gives an empty argument).
  struct Found {
    const std::string& msg;
    std::string_view head;
    std::size_t argumentAt;
    std::string Text() const { return Tail(msg, argumentAt); }
    int Digit() const { return DigitAt(msg, argumentAt); }
  };
  // The commands in the order they are tried. A command matches when its
  // keyword is in the head; the first match runs and no later one is tried,
  // so a keyword that contains another ("startall", "starturl" and "start")
  // comes before it. The argument starts `gap` characters after the first
  // occurrence of the keyword in the whole message: one separator character,
  // whatever it is, except for "starturl", whose address is trimmed
  // (commands without an argument never look at it).
  struct Command {
    std::string_view keyword;
    std::size_t gap;
    void (*run)(TZERoriBot& bot, const Found& found);
  };
  static constexpr Command kCommands[] = {
      {"help", 1, [](TZERoriBot& bot, const Found&) { bot.SendHelp(); }},
      {"list", 1, [](TZERoriBot& bot, const Found& f) { bot.ListDownloads(f.Digit()); }},
      {"starturl", 0, [](TZERoriBot& bot, const Found& f) { bot.AddUrl(f.Text(), true); }},
      {"startall", 1, [](TZERoriBot& bot, const Found&) { bot.PerformHostAction("StartAll", ""); }},
      {"stopall", 1, [](TZERoriBot& bot, const Found&) { bot.PerformHostAction("StopAll", ""); }},
      {"addurl", 1, [](TZERoriBot& bot, const Found& f) { bot.AddUrl(f.Text(), false); }},
      {"start", 1,
       [](TZERoriBot& bot, const Found& f) { bot.PerformHostAction("StartDownloads", f.Text()); }},
      {"stop", 1,
       [](TZERoriBot& bot, const Found& f) { bot.PerformHostAction("StopDownloads", f.Text()); }},
      {"speed", 1,
       [](TZERoriBot& bot, const Found& f) {
         // Code 0 (also a missing or non-digit character) changes nothing.
         if (const int code = f.Digit(); code != 0) bot.SetSpeed(code);
       }},
      {"shutdown", 1, [](TZERoriBot& bot, const Found&) { bot.PerformHostAction("ShutDown", ""); }},
      {"diskspace", 1, [](TZERoriBot& bot, const Found&) { bot.DiskSpaceReport(); }},
      {"packet", 1,
       [](TZERoriBot& bot, const Found& f) {
         bot.SetPacketMode(f.head.find("packeton") != std::string_view::npos);
       }},
  };

  for (const Command& command : kCommands) {
    if (head.find(command.keyword) == std::string_view::npos) continue;
    const std::size_t at = lower.find(command.keyword) + command.keyword.size() + command.gap;
    command.run(*this, Found{msg, head, at});
    return;
  }
}

void TZERoriBot::SendHelp() {
  if (client_) client_->SendText(OwnerNumber(), texts::HelpText(ReplyLanguage()));
}

void TZERoriBot::ChangeOwner(const std::string& password, const std::string& senderUin) {
  if (settings_.PassChange.empty()) return;
  const OwnerChangeGuard::Outcome outcome = ownerChangeLimit_.Try(password, settings_.PassChange);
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
    if (outcome.firstOfWindow)
      SendToOwner(ReplyText(texts::Phrase::OwnerChangeRefused) + senderUin);
    return;
  }
  if (settings_.MessChangeUIN && client_)
    client_->SendText(OwnerNumber(), ReplyText(texts::Phrase::ControlHandedTo) + senderUin);
  const std::string oldOwner = settings_.UINAnsv;
  settings_.UINAnsv = senderUin;
  if (client_ && oldOwner != senderUin) client_->ReplaceContact(oldOwner, senderUin);
  if (oldOwner != senderUin)
    ownerAuth_.OwnerChanged(OwnerNumber());  // authorization with the owner
  // The new owner holds until the plug-in is loaded again; a failed save
  // says so.
  if (SettingsStore store = Settings(); !store.WriteOwner(senderUin))
    ReportUnsaved("New owner", store);
  if (settings_.toLogFile) AddLogEntry("Change control to UIN:" + senderUin);
  if (client_)
    client_->SendText(OwnerNumber(), ReplyText(texts::Phrase::ControlReceivedFrom) + oldOwner);
  // A screen line, like the log, stays in Russian.
  ShowLine(texts::Text(texts::Phrase::ControlHandedTo, Language::Russian) + senderUin);
}

}  // namespace kestrava
