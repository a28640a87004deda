/*
 * Wraps a TICQClient as the bot's BotClient. The adapter's public properties start from the
 * client's own values and are pushed into the client only at each SignOn. The client's callbacks
 * are installed in the constructor and re-raised as the bot's events, each only when the bot has
 * set that handler. The destructor clears the same nine callbacks, so the client never calls into
 * a destroyed adapter.
 */
#include "plugin/ICQClientAdapter.h"

#include "direct/ClientWiring.h"
#include "icq/client/ICQClient.h"

namespace kestrava {

namespace {

class ICQClientAdapter final : public BotClient {
 public:
  ICQClientAdapter() {
    // Start from the client's own defaults so untouched properties keep them.
    Connection = client_.Connection();
    PortRangeFirst = client_.PortRangeFirst();
    PortRangeLast = client_.PortRangeLast();
    client_.OnLogin = [this](TICQClient*) {
      if (OnLogin) OnLogin();
    };
    client_.OnConnectionFailed = [this](TICQClient*) {
      if (OnConnectionFailed) OnConnectionFailed();
    };
    // The error code is read from the sender at the moment of the error and passed beside the kind
    // and text.
    client_.OnError = [this](TICQClient* sender, TErrorType kind, const std::string& text) {
      if (OnError) OnError(kind, sender->LastErrorCode(), text);
    };
    client_.OnMessageRecv = [this](TICQClient*, const std::string& msg, const std::string& uin) {
      if (OnMessageRecv) OnMessageRecv(msg, uin);
    };
    // The five authorization relays are installed last; the destructor clears these same five.
    RelayAuthorizationEvents();
  }

  ~ICQClientAdapter() override {
    // The client's destruction must not call back into a half-destroyed bot.
    client_.OnLogin = nullptr;
    client_.OnConnectionFailed = nullptr;
    client_.OnError = nullptr;
    client_.OnMessageRecv = nullptr;
    // --- authorization with the owner ---
    client_.OnStatusChange = nullptr;
    client_.OnBuddyRefused = nullptr;
    client_.OnAuthRequest = nullptr;
    client_.OnAuthResponse = nullptr;
    client_.OnDirectRefused = nullptr;
  }

  bool SignedOn() const override { return client_.SignedOn(); }
  std::string LastErrorText() const override { return client_.LastErrorText(); }

  // The properties reach the client only here, so a change to Connection, UIN, the port range or
  // ContactList made while signed on takes effect at the next SignOn.
  void SignOn(std::uint32_t status, bool extraStatusFlag) override {
    client_.SetConnection(Connection);
    client_.SetPassword(Password);
    client_.SetUIN(UIN);
    client_.SetPortRangeFirst(PortRangeFirst);
    client_.SetPortRangeLast(PortRangeLast);
    client_.SetContactList(ContactList);
    client_.SignOn(status, extraStatusFlag);
  }
  void SignOff() override { client_.SignOff(); }
  void SendText(std::uint32_t toUin, const std::string& text) override {
    client_.SendText(toUin, text);
  }
  void ChangeStatus(std::uint32_t status) override { client_.ChangeStatus(status); }
  void KeepSessionAlive() override { client_.KeepSessionAlive(); }
  // --- authorization with the owner ---
  void AnnounceContact(const std::string& uin) override { client_.AnnounceContact(uin); }
  void SendAuthRequest(std::uint32_t toUin, const std::string& reason) override {
    client_.SendAuthRequest(toUin, reason);
  }
  void SendAuthGrant(std::uint32_t toUin) override { client_.SendAuthGrant(toUin); }
  // The base class's record is updated first, then the contact is swapped in the client directly
  // rather than waiting for the next SignOn.
  void ReplaceContact(const std::string& oldUin, const std::string& newUin) override {
    BotClient::ReplaceContact(oldUin, newUin);
    client_.RemoveContact(oldUin);
    client_.AddContact(newUin);
  }

 private:
  // --- authorization with the owner: the client's events to the bot's ---
  void RelayAuthorizationEvents() {
    // The new status value is discarded: every status change of a contact is relayed as
    // OnContactOnline with just the UIN.
    client_.OnStatusChange = [this](TICQClient*, const std::string& uin, std::uint32_t) {
      if (OnContactOnline) OnContactOnline(uin);
    };
    client_.OnBuddyRefused = [this](TICQClient*, const std::string& uin) {
      if (OnBuddyRefused) OnBuddyRefused(uin);
    };
    // The request's text is dropped; the bot gets only the UIN.
    client_.OnAuthRequest = [this](TICQClient*, const std::string& uin, const std::string&) {
      if (OnAuthRequest) OnAuthRequest(uin);
    };
    client_.OnAuthResponse = [this](TICQClient*, const std::string& uin, bool granted,
                                    const std::string&) {
      // Only a granted response is relayed; a refusal raises nothing here.
      if (granted && OnAuthGranted) OnAuthGranted(uin);
    };
    client_.OnDirectRefused = [this](TICQClient*, const std::string& text) {
      if (OnDirectRefused) OnDirectRefused(text);
    };
  }

  // Every sign-on of the bot's client gets a direct-connection manager, so
  // contacts' ICQ clients can reach it peer to peer.
  TICQClient client_{MakeDirectConnections};
};

}  // namespace

// Each call builds a new adapter with its own client, owned by the caller.
std::unique_ptr<BotClient> MakeICQClient() { return std::make_unique<ICQClientAdapter>(); }

}  // namespace kestrava
