// Unasked notices to the owner when a download changes state or is added
// (only while the setting MessStatDown is on; the caller checks it).
#include "bot/BotTexts.h"
#include "bot/ZERoriBot.h"
#include "toolkit/PacketBuffer.h"

namespace kestrava {

void TZERoriBot::NotifyDownloadEvent(std::string_view data, DownloadEventKind kind) {
  if (kind == DownloadEventKind::Addition) {
    SendToOwner(ReplyText(texts::Phrase::DownloadAdded) + std::string(data));
    return;
  }
  std::string_view identifier;
  std::string_view stateText = data;
  if (std::size_t blank = data.find(' '); blank != std::string_view::npos) {
    identifier = data.substr(0, blank);
    stateText = data.substr(blank + 1);
  }
  const auto state = static_cast<std::int32_t>(TextToNumber(stateText));
  if (state == 1) return;
  std::string notice = "ID=";
  notice += identifier;
  notice += "  ";
  notice += texts::NoticeStateName(state, ReplyLanguage());
  UpdateBusyStatus();
  SendToOwner(notice);
}

}  // namespace kestrava
