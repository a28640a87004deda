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
    client_.OnError = [this](TICQClient* sender, TErrorType kind, const std::string& text) {
      if (OnError) OnError(kind, sender->LastErrorCode(), text);
    };
    client_.OnMessageRecv = [this](TICQClient*, const std::string& msg, const std::string& uin) {
      if (OnMessageRecv) OnMessageRecv(msg, uin);
    };
  }

  ~ICQClientAdapter() override {
    // The client's destruction must not call back into a half-destroyed bot.
    client_.OnLogin = nullptr;
    client_.OnConnectionFailed = nullptr;
    client_.OnError = nullptr;
    client_.OnMessageRecv = nullptr;
  }

  bool SignedOn() const override { return client_.SignedOn(); }
  std::string LastErrorText() const override { return client_.LastErrorText(); }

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
  void ReplaceContact(const std::string& oldUin, const std::string& newUin) override {
    BotClient::ReplaceContact(oldUin, newUin);
    client_.RemoveContact(oldUin);
    client_.AddContact(newUin);
  }

 private:
  // Every sign-on of the bot's client gets a direct-connection manager, so
  // contacts' ICQ clients can reach it peer to peer.
  TICQClient client_{MakeDirectConnections};
};

}  // namespace

std::unique_ptr<BotClient> MakeICQClient() { return std::make_unique<ICQClientAdapter>(); }

}  // namespace kestrava
