// The bot's wiring of OwnerAuthorization: the client's authorization events
// go to it, its actions go to the client and to the activity log, and its
// memory is the bot's INI file. Refused direct connections are logged here
// as well, so that an owner whose client cannot connect can see why.
#include "bot/BotTexts.h"
#include "bot/ZERoriBot.h"
#include "toolkit/PacketBuffer.h"

namespace kestrava {

namespace {

// A UIN as the server reports it: decimal digits only, else 0 (no one).
std::uint32_t ReportedUin(const std::string& text) {
  const std::uint32_t uin = TextToNumber(text);
  return std::to_string(uin) == text ? uin : 0;
}

}  // namespace

void TZERoriBot::ConnectOwnerAuthorization(BotClient& client) {
  // The actions reach the client through the field, so they never outlive it.
  ownerAuth_.SetActions({
      .announceOwner =
          [this](std::uint32_t owner) {
            if (client_) client_->AnnounceContact(std::to_string(owner));
          },
      .requestAuthorization =
          [this](std::uint32_t owner) {
            if (client_)
              client_->SendAuthRequest(owner, ReplyText(texts::Phrase::AuthRequestReason));
          },
      .grantAuthorization =
          [this](std::uint32_t owner) {
            if (client_) client_->SendAuthGrant(owner);
          },
      .log =
          [this](const std::string& line) {
            ShowLine(line);
            AddLogEntry(line);
          },
  });
  ownerAuth_.SetIni([this] { return Settings(); });
  client.OnContactOnline = [this](const std::string& uin) {
    if (ReportedUin(uin) == OwnerNumber()) OwnerSeen();
    ownerAuth_.ContactOnline(ReportedUin(uin));
  };
  client.OnBuddyRefused = [this](const std::string& uin) {
    ownerAuth_.BuddyRefused(ReportedUin(uin));
  };
  client.OnAuthGranted = [this](const std::string& uin) {
    ownerAuth_.GrantReceived(ReportedUin(uin));
  };
  client.OnAuthRequest = [this](const std::string& uin) {
    ownerAuth_.RequestReceived(ReportedUin(uin));
  };
  // The manager reports a few refusals a minute at most.
  client.OnDirectRefused = [this](const std::string& text) {
    ShowLine(text);
    AddLogEntry(text);
  };
  ownerAuth_.LoginStarting(ReportedUin(settings_.UINAnsv));
}

}  // namespace kestrava
