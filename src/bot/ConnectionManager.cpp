// Bringing the bot onto the ICQ network and keeping it there: ConnectBot
// copies the settings into the client and starts a login; the handlers of
// the client's login, failure and error events report the outcome. A login
// refused as too frequent puts the next attempts off for 14 minute-ticks.
#include "bot/BotTexts.h"
#include "bot/SettingsWindowPort.h"
#include "bot/ZERoriBot.h"
#include "toolkit/ICQLang.h"
#include "toolkit/PacketBuffer.h"

namespace kestrava {

namespace {

// The ports the bot's client listens on for direct connections while it
// logs in through a proxy.
constexpr std::uint16_t kProxiedDirectPortFirst = 4444;
constexpr std::uint16_t kProxiedDirectPortLast = 50000;

// The connection window's list index to the client's proxy kind.
TProxyType ProxyKindOf(std::int32_t listIndex) {
  switch (listIndex) {
    case 0: return P_NONE;
    case 1: return P_HTTP;
    case 2: return P_HTTPS;
    case 3: return P_SOCKS5;
    case 4: return P_SOCKS4;
    default: return P_HTTPS;
  }
}

}  // namespace

void TZERoriBot::ConnectBot() {
  if (!Client) return;
  if (ReconnectCountdown != 0) {
    std::string n = std::to_string(ReconnectCountdown);
    --ReconnectCountdown;
    ShowLine("Connect timeout:  " + n + " minutes to reconnect");
    if (toLogFile) AddLogEntry("ICQ client - Connect timeout:  " + n + " minutes to reconnect");
    return;
  }
  BotClient& c = *Client;
  // Fields the settings leave out keep what the client had: with no proxy
  // only the route changes, and without proxy login the user and password
  // stay as they were.
  TConnectionSettings& conn = c.Connection;
  conn.Server = Server;
  conn.Port = static_cast<std::uint16_t>(Port);
  c.Password = Pass;
  c.UIN = static_cast<std::uint32_t>(UIN);
  // The owner is the bot's one contact: the server then reports the owner's
  // presence, which is what lets the owner's client connect directly.
  c.ContactList = {UINAnsv};
  if (UseProxy) {
    c.PortRangeFirst = kProxiedDirectPortFirst;
    c.PortRangeLast = kProxiedDirectPortLast;
    conn.Proxy.Type = ProxyKindOf(ProxyType);
    conn.Proxy.Host = ProxyServer;
    conn.Proxy.Port = static_cast<std::uint16_t>(ProxyPort);
    if (UseProxyAuth) {
      conn.Proxy.Auth = true;
      conn.Proxy.UserID = ProxyLogin;
      conn.Proxy.Pass = ProxyPass;
    } else {
      conn.Proxy.Auth = false;
    }
    conn.Proxy.Resolve = true;
  } else {
    conn.Proxy.Type = P_NONE;
  }
  c.OnLogin = [this] { HandleLogin(); };
  c.OnError = [this](TErrorType kind, int code, const std::string& text) {
    HandleClientError(kind, code, text);
  };
  c.OnConnectionFailed = [this] { HandleConnectionFailed(); };
  c.OnMessageRecv = [this](const std::string& msg, const std::string& uin) {
    HandleMessage(msg, uin);
  };
  ConnectionState = 0;
  clientActive_ = true;
  c.SignOn(0, false);
  ShowLine("Connecting.....");
  if (toLogFile) AddLogEntry("ICQ client - Connecting.....");
}

void TZERoriBot::HandleLogin() {
  if (!Client || !Client->SignedOn()) return;
  ConnectionState = 1;
  if (BotOnline) Client->SendText(OwnerNumber(), texts::Greeting());
  ShowLine("Online!! :)");
  AddLogEntry("ICQ client - Bot Online");
  RefreshStatusPictures();
}

void TZERoriBot::HandleConnectionFailed() {
  // A sign-off of our own raises this up to twice and says nothing of why;
  // SignOffFor logs one line for it instead.
  if (toLogFile && !signingOff_) {
    std::string reason = Client ? Client->LastErrorText() : std::string();
    if (reason.empty()) reason = "connection closed or refused, no error reported";
    AddLogEntry("Connection Failed - " + reason);
  }
  clientActive_ = false;
  ConnectionState = 0;
  RefreshStatusPictures();
}

void TZERoriBot::HandleClientError(TErrorType errorType, int errorCode,
                                   const std::string& errorMsg) {
  if (errorType == ERR_WARNING) {
    ShowLine("Warning: " + errorMsg);
    if (toLogFile) AddLogEntry("ICQ client Warning - " + errorMsg);
    return;
  }
  // A login refused as too frequent ("Too often logins"), in whatever
  // language the client reports it.
  if (errorCode == kErrorTooOftenLogins) {
    ReconnectCountdown = kTooOftenWaitMinutes;
    if (toLogFile) AddLogEntry("ICQ client Error - " + errorMsg);
  }
  ShowLine("Warning: " + errorMsg);
}

void TZERoriBot::SignOffFor(std::string_view why) {
  if (!Client) return;
  const bool hadConnection = clientActive_ || Client->SignedOn();
  signingOff_ = true;
  Client->SignOff();
  signingOff_ = false;
  clientActive_ = false;
  if (hadConnection && toLogFile) AddLogEntry("Connection closed - " + std::string(why));
}

void TZERoriBot::RefreshStatusPictures() {
  if (!windows_ || !windows_->IsOpen()) return;
  const std::int32_t state = ConnectionState;
  if (state != 0 && state != 1) return;
  windows_->ShowConnectionState(state);
}

bool TZERoriBot::LoggedIn() const { return Client && Client->SignedOn(); }

std::uint32_t TZERoriBot::OwnerNumber() const { return TextToNumber(UINAnsv); }

}  // namespace kestrava
