// Pacing of the replies to the owner. The normal mode sends at most nine
// replies between two minute ticks and holds the rest (newest first out);
// the packet mode joins replies into messages of a little over 2000
// characters. Nothing is lost while the client is offline: held replies and
// packets wait for a flush that finds it logged in, within fixed bounds whose
// overflow drops the oldest and says so.
#include "bot/BotTexts.h"
#include "bot/ZERoriBot.h"
#include "toolkit/Conversions.h"

namespace kestrava {

namespace {

constexpr std::string_view kPacketSeparator = "\r\r";

}  // namespace

void TZERoriBot::SendToOwner(const std::string& text) {
  // Packets kept while the client was offline leave before anything newer.
  SendPendingPackets();
  if (settings_.UsePacketMetod) {
    if (!text.empty()) {
      packetBuffer_ += text;
      packetBuffer_ += kPacketSeparator;
      if (packetBuffer_.size() > kPacketLength) SendPacket();
      return;
    }
    // A packet is only sent to a logged-in client; until then it stays.
    if (!LoggedIn()) return;
    if (!packetBuffer_.empty()) {
      SendPacket();
      return;
    }
    if (!held_.empty()) {
      // Newest first.
      for (auto held = held_.rbegin(); held != held_.rend(); ++held) {
        packetBuffer_ += *held;
        packetBuffer_ += kPacketSeparator;
        if (packetBuffer_.size() > kPacketLength) SendPacket();
      }
      held_.clear();
      FollowHeldRoom();
    }
    return;
  }

  if (!text.empty()) {
    if (sentThisMinute_ >= kRepliesAtOnce || !LoggedIn()) {
      HoldReply(text);
      return;
    }
    SendNow(text);
    FollowHeldRoom();
    return;
  }
  if (sentThisMinute_ >= kRepliesAtOnce || held_.empty() || !LoggedIn()) return;
  const std::int32_t s = sentThisMinute_;
  // Up to 10 - s of them, newest first; a client that drops out on the way
  // keeps the rest held.
  for (std::int32_t i = 0; i < 10 - s && !held_.empty() && LoggedIn(); ++i) {
    const std::string reply = std::move(held_.back());
    held_.pop_back();
    SendNow(reply);
  }
  FollowHeldRoom();
}

void TZERoriBot::SendNow(const std::string& text) {
  if (settings_.toLogFile) AddLogEntry("Send Messadge: " + text);
  client_->SendText(OwnerNumber(), text);
  ++sentThisMinute_;
}

void TZERoriBot::HoldReply(const std::string& text) {
  if (held_.size() >= kMaxHeld) {
    // The list is full: the oldest held reply gives way.
    const std::string note = "Reply queue full - oldest held reply dropped (" +
                             std::to_string(held_.front().size()) + " characters)";
    held_.erase(held_.begin());
    AddLogEntry(note);
    ShowLine(note);
  }
  held_.push_back(text);
  FollowHeldRoom();
}

void TZERoriBot::FollowHeldRoom() {
  // The room steps with the fill level (it stays as it was between 1 and
  // 18 held); the largest, 200, holds at most kMaxHeld replies.
  const std::size_t count = held_.size();
  std::size_t room = heldRoom_;
  if (count > 98) {
    room = 200;
  } else if (count > 48) {
    room = 100;
  } else if (count > 18) {
    room = 50;
  } else if (count == 0) {
    room = 20;
  }
  // An object that was never attached starts without room.
  if (room < 20) room = 20;
  if (room == heldRoom_) return;
  heldRoom_ = room;
  if (held_.capacity() > room) {
    std::vector<std::string> smaller;
    smaller.reserve(room);
    for (std::string& reply : held_) smaller.push_back(std::move(reply));
    held_.swap(smaller);
  } else {
    held_.reserve(room);
  }
}

void TZERoriBot::SendPacket() {
  if (!LoggedIn()) {
    pendingPackets_.push_back(std::move(packetBuffer_));
    packetBuffer_.clear();
    if (pendingPackets_.size() > kMaxPendingPackets) {
      std::string note = "Packet queue full - oldest packet dropped (" +
                         std::to_string(pendingPackets_.front().size()) + " characters)";
      pendingPackets_.pop_front();
      AddLogEntry(note);
      ShowLine(note);
    }
    return;
  }
  // Packets kept from an offline spell go out before this newer one.
  SendPendingPackets();
  client_->SendText(OwnerNumber(), packetBuffer_);
  if (settings_.toLogFile)
    AddLogEntry("Send Packet length =  " + std::to_string(packetBuffer_.size()));
  packetBuffer_.clear();
}

void TZERoriBot::SendPendingPackets() {
  if (pendingPackets_.empty() || !LoggedIn()) return;
  while (!pendingPackets_.empty() && LoggedIn()) {
    std::string packet = std::move(pendingPackets_.front());
    pendingPackets_.pop_front();
    client_->SendText(OwnerNumber(), packet);
    if (settings_.toLogFile) AddLogEntry("Send Packet length =  " + std::to_string(packet.size()));
  }
}

void TZERoriBot::UpdateBusyStatus() {
  const bool busy = !PerformHostAction("GetDownloadIDsList", "3").empty();
  // Occupied while downloads run, online otherwise.
  if (client_) client_->ChangeStatus(busy ? kStatusOccupied : kStatusOnline);
}

void TZERoriBot::SetPacketMode(bool on) {
  if (SettingsStore store = Settings(); !store.WritePacketMode(on))
    ReportUnsaved("Reply mode", store);
  settings_.UsePacketMetod = on;
  if (settings_.toLogFile) {
    // Logged in Russian, as every log text stays; sent in the owner's language.
    const texts::Phrase confirmation =
        on ? texts::Phrase::PacketModeOn : texts::Phrase::PacketModeOff;
    AddLogEntry(texts::Text(confirmation, Language::Russian));
    SendToOwner(ReplyText(confirmation));
  }
}

}  // namespace kestrava
