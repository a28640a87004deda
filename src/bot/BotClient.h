// BotClient: what the bot uses of the ICQ client, as one narrow interface.
//
// The bot sets the connection properties before each login, installs its
// four event handlers and calls the operations below; nothing else. The
// plug-in binds it to TICQClient (plugin/ICQClientAdapter.h); the bot's
// unit tests bind it to a scripted stand-in. Properties are plain members,
// copied into the real client when SignOn starts a login, so a property the
// bot leaves alone keeps the value it had.
//
// Owner: the bot, from AttachToHost to PrepareForUnload. Thread: the main
// thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/ErrorTypes.h"
#include "toolkit/ConnectionSettings.h"

namespace kestrava {

class BotClient {
 public:
  virtual ~BotClient() = default;

  // --- properties (read by SignOn) ---
  // Server and route, handed to the client whole.
  TConnectionSettings Connection{.Server = {}, .Port = 5190, .Proxy = {}};
  std::string Password;
  std::uint32_t UIN = 0;
  std::uint16_t PortRangeFirst = 3000;
  std::uint16_t PortRangeLast = 50000;
  // The client-side contact list, one UIN per line: the bot's owner, so that
  // the server reports the owner's presence and direct-connection data.
  std::vector<std::string> ContactList;

  // --- events (empty ones are skipped) ---
  std::function<void()> OnLogin;
  std::function<void()> OnConnectionFailed;
  // ErrorCode: the message number (ICQLang) of the error, 0 when it has a
  // text only; the bot tells errors apart by it, not by their text.
  std::function<void(TErrorType ErrorType, int ErrorCode, const std::string& ErrorMsg)> OnError;
  std::function<void(const std::string& Msg, const std::string& SenderUin)> OnMessageRecv;
  // --- authorization with the owner (OwnerAuthorization.h) ---
  // A contact's presence was reported (SNAC(03,0B)).
  std::function<void(const std::string& Uin)> OnContactOnline;
  // The server refused to report a contact's presence (SNAC(03,0A)).
  std::function<void(const std::string& Uin)> OnBuddyRefused;
  // A contact asks for authorization / granted it.
  std::function<void(const std::string& Uin)> OnAuthRequest;
  std::function<void(const std::string& Uin)> OnAuthGranted;
  // The direct-connection manager refused an incoming connection: one line
  // with the reason (a few a minute at most).
  std::function<void(const std::string& Text)> OnDirectRefused;

  // --- state ---
  virtual bool SignedOn() const = 0;
  virtual std::string LastErrorText() const = 0;

  // --- operations ---
  virtual void SignOn(std::uint32_t Status, bool ExtraStatusFlag) = 0;
  virtual void SignOff() = 0;
  virtual void SendText(std::uint32_t ToUIN, const std::string& Text) = 0;
  virtual void ChangeStatus(std::uint32_t Status) = 0;
  virtual void KeepSessionAlive() = 0;
  // Authorization with the owner; a client without it does nothing.
  // SNAC(03,04) once more for a contact on ContactList, while signed on.
  virtual void AnnounceContact(const std::string& /*Uin*/) {}
  // A request for authorization with `Reason`, and a grant.
  virtual void SendAuthRequest(std::uint32_t /*ToUIN*/, const std::string& /*Reason*/) {}
  virtual void SendAuthGrant(std::uint32_t /*ToUIN*/) {}
  // Puts `newUin` on ContactList in place of `oldUin`. A signed-on client
  // also tells the server at once (and stops taking `oldUin` as a direct
  // peer); this base version only changes the property.
  virtual void ReplaceContact(const std::string& oldUin, const std::string& newUin) {
    std::erase(ContactList, oldUin);
    if (std::find(ContactList.begin(), ContactList.end(), newUin) == ContactList.end())
      ContactList.push_back(newUin);
  }
};

}  // namespace kestrava
