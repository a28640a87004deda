// Bringing the bot onto the ICQ network and keeping it there: ConnectBot
// copies the settings into the client and starts a login; the handlers of
// the client's login, failure and error events report the outcome. A login
// refused as too frequent puts the next attempts off for 14 minute-ticks.
#include <algorithm>

#include "bot/BotTexts.h"
#include "bot/SettingsWindowPort.h"
#include "bot/ZERoriBot.h"
#include "toolkit/Conversions.h"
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
  if (!client_) return;
  if (reconnectCountdown_ != 0) {
    std::string n = std::to_string(reconnectCountdown_);
    --reconnectCountdown_;
    ShowLine("Connect timeout:  " + n + " minutes to reconnect");
    if (settings_.toLogFile)
      AddLogEntry("ICQ client - Connect timeout:  " + n + " minutes to reconnect");
    return;
  }
  const BotSettings& s = settings_;
  BotClient& c = *client_;
  // Fields the settings leave out keep what the client had: with no proxy
  // only the route changes, and without proxy login the user and password
  // stay as they were.
  TConnectionSettings& conn = c.Connection;
  conn.Server = s.Server;
  conn.Port = static_cast<std::uint16_t>(s.Port);
  c.Password = s.Pass;
  c.UIN = static_cast<std::uint32_t>(s.UIN);
  // The owner is the bot's one contact: the server then reports the owner's
  // presence, which is what lets the owner's client connect directly.
  c.ContactList = {s.UINAnsv};
  if (s.UseProxy) {
    c.PortRangeFirst = kProxiedDirectPortFirst;
    c.PortRangeLast = kProxiedDirectPortLast;
    conn.Proxy.Type = ProxyKindOf(s.ProxyType);
    conn.Proxy.Host = s.ProxyServer;
    conn.Proxy.Port = static_cast<std::uint16_t>(s.ProxyPort);
    if (s.UseProxyAuth) {
      conn.Proxy.Auth = true;
      conn.Proxy.UserID = s.ProxyLogin;
      conn.Proxy.Pass = s.ProxyPass;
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
  ConnectOwnerAuthorization(c);  // authorization with the owner
  connectionState_ = BotConnection::Offline;
  clientActive_ = true;
  ownerSeenThisLogin_ = false;
  greetingHeld_ = false;
  c.SignOn(kStatusOnline, false);
  ShowLine("Connecting.....");
  if (s.toLogFile) AddLogEntry("ICQ client - Connecting.....");
}

void TZERoriBot::HandleLogin() {
  if (!client_ || !client_->SignedOn()) return;
  connectionState_ = BotConnection::Online;
  if (settings_.BotOnline) {
    // The server reports the owner's presence (with the capabilities that
    // tell whether the owner's client reads Unicode) only after the login.
    // A greeting with letters outside ASCII waits for it, or for the owner's
    // first message, or for the host's next 5-second tick (an owner who is
    // offline gets it there, as an offline message in the plug-in's code
    // page, as before).
    const std::string& greeting = ReplyText(texts::Phrase::Greeting);
    const bool plain = std::all_of(greeting.begin(), greeting.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    greetingHeld_ = true;
    if (plain || ownerSeenThisLogin_) SendHeldGreeting();
  }
  ShowLine("Online!! :)");
  AddLogEntry("ICQ client - Bot Online");
  RefreshStatusPictures();
  ownerAuth_.SignedOn();  // authorization with the owner
}

void TZERoriBot::OwnerSeen() {
  ownerSeenThisLogin_ = true;
  SendHeldGreeting();
}

void TZERoriBot::SendHeldGreeting() {
  if (!greetingHeld_) return;
  greetingHeld_ = false;
  if (client_ && client_->SignedOn())
    client_->SendText(OwnerNumber(), ReplyText(texts::Phrase::Greeting));
}

void TZERoriBot::HandleConnectionFailed() {
  greetingHeld_ = false;
  ownerSeenThisLogin_ = false;
  // A sign-off of our own raises this up to twice and says nothing of why;
  // SignOffFor logs one line for it instead.
  // A session given up for silence is logged always: the bot had shown
  // itself online, and the log must say why that ended.
  if ((settings_.toLogFile || sessionGivenUp_) && !signingOff_) {
    std::string reason = client_ ? client_->LastErrorText() : std::string();
    if (reason.empty()) reason = "connection closed or refused, no error reported";
    AddLogEntry("Connection Failed - " + reason);
  }
  sessionGivenUp_ = false;
  clientActive_ = false;
  connectionState_ = BotConnection::Offline;
  RefreshStatusPictures();
}

void TZERoriBot::HandleClientError(TErrorType errorType, int errorCode,
                                   const std::string& errorMsg) {
  if (errorType == ERR_WARNING) {
    ShowLine("Warning: " + errorMsg);
    if (settings_.toLogFile) AddLogEntry("ICQ client Warning - " + errorMsg);
    return;
  }
  if (errorType == ERR_CONNTIMEOUT && connectionState_ == BotConnection::Online)
    sessionGivenUp_ = true;
  // A login refused as too frequent ("Too often logins"), in whatever
  // language the client reports it.
  if (errorCode == kErrorTooOftenLogins) {
    reconnectCountdown_ = kTooOftenWaitMinutes;
    if (settings_.toLogFile) AddLogEntry("ICQ client Error - " + errorMsg);
  }
  ShowLine("Warning: " + errorMsg);
}

void TZERoriBot::SignOffFor(std::string_view why) {
  if (!client_) return;
  const bool hadConnection = clientActive_ || client_->SignedOn();
  signingOff_ = true;
  client_->SignOff();
  signingOff_ = false;
  clientActive_ = false;
  if (hadConnection && settings_.toLogFile) AddLogEntry("Connection closed - " + std::string(why));
}

void TZERoriBot::RefreshStatusPictures() {
  if (!windows_ || !windows_->IsOpen()) return;
  // The windows' port speaks 1 for online and 0 for offline.
  windows_->ShowConnectionState(connectionState_ == BotConnection::Online ? 1 : 0);
}

bool TZERoriBot::LoggedIn() const { return client_ && client_->SignedOn(); }

std::uint32_t TZERoriBot::OwnerNumber() const { return TextToNumber(settings_.UINAnsv); }

}  // namespace kestrava
