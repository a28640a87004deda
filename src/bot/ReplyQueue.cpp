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
  if (UsePacketMetod) {
    if (!text.empty()) {
      PacketBuffer += text;
      PacketBuffer += kPacketSeparator;
      if (PacketBuffer.size() > kPacketLength) SendPacket();
      return;
    }
    // A packet is only sent to a logged-in client; until then it stays.
    if (!LoggedIn()) return;
    if (!PacketBuffer.empty()) {
      SendPacket();
      return;
    }
    if (HeldCount > 0) {
      for (std::int32_t slot = HeldCount; slot >= 1; --slot) {
        std::string& held = HeldMessages[static_cast<std::size_t>(slot)];
        PacketBuffer += held;
        PacketBuffer += kPacketSeparator;
        held.clear();
        if (PacketBuffer.size() > kPacketLength) SendPacket();
      }
      HeldCount = 0;
      FollowHeldRoom();
    }
    return;
  }

  if (!text.empty()) {
    if (SentThisMinute >= kRepliesAtOnce || !LoggedIn()) {
      HoldReply(text);
      return;
    }
    SendNow(text);
    FollowHeldRoom();
    return;
  }
  if (SentThisMinute >= kRepliesAtOnce || HeldCount == 0 || !LoggedIn()) return;
  const std::int32_t s = SentThisMinute;
  // A client that drops out on the way keeps the rest held.
  for (std::int32_t i = 0; i < 10 - s && HeldCount > 0 && LoggedIn(); ++i) {
    std::string reply = std::move(HeldMessages[static_cast<std::size_t>(HeldCount)]);
    HeldMessages[static_cast<std::size_t>(HeldCount)].clear();
    --HeldCount;
    SendNow(reply);
  }
  FollowHeldRoom();
}

void TZERoriBot::SendNow(const std::string& text) {
  if (toLogFile) AddLogEntry("Send Messadge: " + text);
  Client->SendText(OwnerNumber(), text);
  ++SentThisMinute;
}

void TZERoriBot::HoldReply(const std::string& text) {
  if (HeldCount >= kMaxHeld) {
    // The list is full: the oldest held reply (slot 1) gives way.
    const std::string& oldest = HeldMessages[1];
    std::string note = "Reply queue full - oldest held reply dropped (" +
                       std::to_string(oldest.size()) + " characters)";
    HeldMessages.erase(HeldMessages.begin() + 1);
    HeldMessages.emplace_back();
    --HeldCount;
    AddLogEntry(note);
    ShowLine(note);
  }
  ++HeldCount;
  FollowHeldRoom();
  HeldMessages[static_cast<std::size_t>(HeldCount)] = text;
}

void TZERoriBot::FollowHeldRoom() {
  std::size_t room = HeldMessages.size();
  if (HeldCount > 98) {
    room = 200;
  } else if (HeldCount > 48) {
    room = 100;
  } else if (HeldCount > 18) {
    room = 50;
  } else if (HeldCount == 0) {
    room = 20;
  }
  // An object that was never attached starts without room.
  if (room < 20) room = 20;
  HeldMessages.resize(room);
}

void TZERoriBot::SendPacket() {
  if (!LoggedIn()) {
    PendingPackets.push_back(std::move(PacketBuffer));
    PacketBuffer.clear();
    if (PendingPackets.size() > kMaxPendingPackets) {
      std::string note = "Packet queue full - oldest packet dropped (" +
                         std::to_string(PendingPackets.front().size()) + " characters)";
      PendingPackets.pop_front();
      AddLogEntry(note);
      ShowLine(note);
    }
    return;
  }
  // Packets kept from an offline spell go out before this newer one.
  SendPendingPackets();
  Client->SendText(OwnerNumber(), PacketBuffer);
  if (toLogFile) AddLogEntry("Send Packet length =  " + std::to_string(PacketBuffer.size()));
  PacketBuffer.clear();
}

void TZERoriBot::SendPendingPackets() {
  if (PendingPackets.empty() || !LoggedIn()) return;
  while (!PendingPackets.empty() && LoggedIn()) {
    std::string packet = std::move(PendingPackets.front());
    PendingPackets.pop_front();
    Client->SendText(OwnerNumber(), packet);
    if (toLogFile) AddLogEntry("Send Packet length =  " + std::to_string(packet.size()));
  }
}

void TZERoriBot::UpdateBusyStatus() {
  const bool busy = !PerformHostAction("GetDownloadIDsList", "3").empty();
  // Occupied while downloads run, online otherwise.
  if (Client) Client->ChangeStatus(busy ? kStatusOccupied : kStatusOnline);
}

void TZERoriBot::SetPacketMode(bool on) {
  if (!Settings().WritePacketMode(on)) {
    const std::string note = "Reply mode could not be saved to " + Settings().Path();
    ShowLine(note);
    AddLogEntry(note);
  }
  UsePacketMetod = on;
  if (toLogFile) {
    const std::string& confirmation = on ? texts::PacketModeOn() : texts::PacketModeOff();
    AddLogEntry(confirmation);
    SendToOwner(confirmation);
  }
}

}  // namespace kestrava
