// Bringing the bot online: what ConnectBot hands the client, the login
// greeting, failures and errors, and the 14-tick back-off after a login
// refused as too frequent.
#include "bot_fixture.h"
#include "toolkit/ICQLang.h"

namespace kestrava::testing {
namespace {

using Connection = BotTest;

TEST_F(Connection, ConnectBotCopiesTheSettingsAndTheProxyKind) {
  Attach();
  SetText("ICQ", "Server", "oscar.lan");
  SetText("ICQ", "Port", "5191");
  SetText("ICQ", "UIN", "1234");
  SetSecret("ICQ", "Pass", SecretKind::IcqPassword, "pw");
  SetSwitch("Proxy", "UseProxy", true);
  SetText("Proxy", "ProxyServer", "proxy.lan");
  SetText("Proxy", "ProxyPort", "3128");
  SetSwitch("Proxy", "UseProxyAuth", true);
  SetSecret("Proxy", "ProxyLogin", SecretKind::ProxyLogin, "alice");
  SetSecret("Proxy", "ProxyPass", SecretKind::ProxyPassword, "secret");
  const std::pair<int, TProxyType> kinds[] = {{0, P_NONE},   {1, P_HTTP},   {2, P_HTTPS},
                                              {3, P_SOCKS5}, {4, P_SOCKS4}, {7, P_HTTPS},
                                              {-1, P_HTTPS}};
  for (const auto& [index, kind] : kinds) {
    SetText("Proxy", "ProxyType", std::to_string(index));
    bot.ConnectBot();
    EXPECT_EQ(client->Connection.Proxy.Type, kind) << index;
  }
  EXPECT_EQ(client->Connection.Server, "oscar.lan");
  EXPECT_EQ(client->Connection.Port, 5191);
  EXPECT_EQ(client->UIN, 1234u);
  EXPECT_EQ(client->Password, "pw");
  EXPECT_EQ(client->Connection.Proxy.Host, "proxy.lan");
  EXPECT_EQ(client->Connection.Proxy.Port, 3128);
  EXPECT_TRUE(client->Connection.Proxy.Auth && client->Connection.Proxy.Resolve);
  EXPECT_EQ(client->Connection.Proxy.UserID, "alice");
  EXPECT_EQ(client->Connection.Proxy.Pass, "secret");
  EXPECT_EQ(client->PortRangeFirst, 4444);
  EXPECT_EQ(client->PortRangeLast, 50000);
  EXPECT_EQ(client->signOns, 7);
  // The owner is the one contact, so the server reports the owner's presence.
  EXPECT_EQ(client->ContactList, std::vector<std::string>{std::string(kOwner)});

  SetSwitch("Proxy", "UseProxyAuth", false);
  bot.ConnectBot();
  EXPECT_FALSE(client->Connection.Proxy.Auth);
  EXPECT_EQ(client->Connection.Proxy.UserID, "alice") << "user and password stay";

  SetSwitch("Proxy", "UseProxy", false);
  client->PortRangeFirst = 3000;
  bot.ConnectBot();
  EXPECT_EQ(client->Connection.Proxy.Type, P_NONE);
  EXPECT_EQ(client->Connection.Proxy.Host, "proxy.lan") << "other proxy properties stay";
  EXPECT_EQ(client->PortRangeFirst, 3000) << "so does the port range";
  EXPECT_TRUE(LogHas("ICQ client - Connecting....."));
  for (const std::string& line : bot.ActivityLog()) {
    EXPECT_EQ(line.find("secret"), std::string::npos);
    EXPECT_EQ(line.find("pw"), std::string::npos);
  }
}

TEST_F(Connection, LoginGreetsTheOwnerUnpacedAndAlwaysLogs) {
  Attach(/*toLogFile=*/false);
  SetSwitch("Messages", "BotOnline", true);
  bot.DispatchHostEvent("plugin_start", "");
  EXPECT_EQ(bot.ConnectionState(), BotConnection::Offline);
  client->CompleteLogin();
  EXPECT_EQ(bot.ConnectionState(), BotConnection::Online);
  // The Russian greeting waits for the owner's presence, which tells the
  // client which form of text the owner's client reads; a stranger's does
  // not count.
  EXPECT_TRUE(client->sent.empty());
  client->OnContactOnline("777");
  EXPECT_TRUE(client->sent.empty());
  client->OnContactOnline(std::string(kOwner));
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].uin, 424242u);
  EXPECT_EQ(client->sent[0].text, A("ZA-Dod Включен"));
  client->OnContactOnline(std::string(kOwner));
  EXPECT_EQ(client->sent.size(), 1u) << "greeted once";
  EXPECT_EQ(bot.SentThisMinute(), 0) << "not counted";
  EXPECT_TRUE(LogHas("ICQ client - Bot Online"));
  EXPECT_FALSE(LogHas("Connecting")) << "only with the log setting";

  for (int i = 0; i < 9; ++i) bot.SendToOwner("reply");  // the minute's replies are used up
  SetText("Control", "UINAnsv", "not a number");
  client->OnConnectionFailed();
  client->sent.clear();
  client->OnLogin();
  // An owner who never shows up (offline, or no number) is greeted at the
  // host's next 5-second tick, unpaced.
  EXPECT_TRUE(client->sent.empty());
  bot.DispatchHostEvent("dm_timer_5", "");
  ASSERT_EQ(client->sent.size(), 1u) << "not paced";
  EXPECT_EQ(client->sent[0].uin, 0u);
  EXPECT_EQ(client->sent[0].text, A("ZA-Dod Включен"));

  client->OnConnectionFailed();
  client->signedOn = false;  // an OnLogin without the flag changes nothing
  client->OnLogin();
  EXPECT_EQ(bot.ConnectionState(), BotConnection::Offline);
}

// A greeting still held when the owner writes goes before the answer; one
// held when the connection fails is dropped.
TEST_F(Connection, AHeldGreetingGoesBeforeTheFirstAnswerAndNotAfterAFailure) {
  Attach(/*toLogFile=*/false);
  SetSwitch("Messages", "BotOnline", true);
  bot.DispatchHostEvent("plugin_start", "");
  client->CompleteLogin();
  client->OnMessageRecv("help", std::string(kOwner));
  ASSERT_GE(client->sent.size(), 2u);
  EXPECT_EQ(client->sent[0].text, A("ZA-Dod Включен"));
  EXPECT_NE(client->sent[1].text, A("ZA-Dod Включен"));

  client->OnConnectionFailed();
  client->sent.clear();
  client->OnLogin();
  client->OnConnectionFailed();
  client->signedOn = false;
  bot.DispatchHostEvent("dm_timer_5", "");
  EXPECT_TRUE(client->sent.empty());
}

TEST_F(Connection, FailureLogsTheClientsLastErrorAndGoesOffline) {
  Online();
  client->lastError = "Bad password";
  client->OnError(ERR_LOGIN, kErrorBadPassword, "Bad password");
  EXPECT_EQ(bot.ReconnectCountdown(), 0);
  client->OnConnectionFailed();
  EXPECT_EQ(bot.ConnectionState(), BotConnection::Offline);
  EXPECT_TRUE(LogHas("Connection Failed - Bad password"));
  EXPECT_FALSE(LogHas("ICQ client Error"));
  client->OnError(ERR_WARNING, 8, "Unsupported kind");
  EXPECT_TRUE(LogHas("ICQ client Warning - Unsupported kind"));
}

TEST_F(Connection, SessionGivenUpForSilenceIsLoggedOnceWhateverToLogFileSays) {
  Online(/*toLogFile=*/false);
  auto count = [this](std::string_view text) {
    int n = 0;
    for (const std::string& line : bot.ActivityLog()) n += line.find(text) != std::string::npos;
    return n;
  };
  // An online session that the server stopped answering.
  client->signedOn = false;
  client->lastError = "no answer from the server for 60 s";
  client->OnError(ERR_CONNTIMEOUT, 0, client->lastError);
  client->OnConnectionFailed();
  EXPECT_EQ(count("Connection Failed - no answer from the server for 60 s"), 1);
  EXPECT_EQ(bot.ConnectionState(), BotConnection::Offline);

  // A login that times out, or an online session the server closes, keeps
  // to the setting: nothing is logged with it off.
  client->lastError = "Connection timed out";
  client->OnError(ERR_CONNTIMEOUT, 9, client->lastError);
  client->OnConnectionFailed();
  client->CompleteLogin();
  client->signedOn = false;
  client->lastError = "Could not receive data";
  client->OnError(ERR_SOCKET, 0, client->lastError);
  client->OnConnectionFailed();
  EXPECT_EQ(count("Connection Failed"), 1);
}

TEST_F(Connection, TooOftenLoginsWaitsFourteenMinuteTicks) {
  Attach();
  bot.DispatchHostEvent("plugin_start", "");
  ASSERT_EQ(client->signOns, 1);
  client->OnError(ERR_WARNING, kErrorTooOftenLogins, "Too often logins");
  EXPECT_EQ(bot.ReconnectCountdown(), 0) << "a warning does not start the wait";
  client->OnError(ERR_LOGIN, kErrorTooOftenLogins, "Too often logins");
  client->OnConnectionFailed();
  EXPECT_EQ(bot.ReconnectCountdown(), 14);
  EXPECT_TRUE(LogHas("ICQ client Error - Too often logins"));
  for (int tick = 14; tick >= 1; --tick) {
    bot.DispatchHostEvent("dm_timer_60", "");
    EXPECT_EQ(client->signOns, 1) << tick;
    EXPECT_TRUE(
        LogHas("ICQ client - Connect timeout:  " + std::to_string(tick) + " minutes to reconnect"));
  }
  bot.DispatchHostEvent("dm_timer_60", "");
  EXPECT_EQ(client->signOns, 2);

  client->OnError(ERR_PROTOCOL, kErrorTooOftenLogins,
                  "Too often logins");  // any kind but a warning
  EXPECT_EQ(bot.ReconnectCountdown(), 14);
  for (int press = 0; press < 14; ++press) bot.ConnectBot();  // connect controls use it up
  EXPECT_EQ(client->signOns, 2);
  bot.ConnectBot();
  EXPECT_EQ(client->signOns, 3);
}

// The wait follows the error's number, so it starts whatever language the
// client reports in, and an error that merely reads the same does not start it.
TEST_F(Connection, TooOftenLoginsIsKnownByItsNumberNotItsText) {
  Attach();
  bot.DispatchHostEvent("plugin_start", "");
  client->OnError(ERR_LOGIN, 0, "Too often logins");
  client->OnError(ERR_LOGIN, kErrorBadPassword, "Too often logins");
  EXPECT_EQ(bot.ReconnectCountdown(), 0);
  const std::string german = ErrorText(LANG_DE, kErrorTooOftenLogins);
  ASSERT_NE(german, "Too often logins");
  client->OnError(ERR_LOGIN, kErrorTooOftenLogins, german);
  EXPECT_EQ(bot.ReconnectCountdown(), 14);
  EXPECT_TRUE(LogHas("ICQ client Error - " + german));
}

TEST_F(Connection, MinuteTickKeepsAliveOnlyInAQuietMinuteAndReconnectsWhenOffline) {
  Online();
  SetSwitch("ICQ", "KeepAlive", true);
  bot.DispatchHostEvent("dm_timer_60", "");
  EXPECT_EQ(client->keepAlives, 1);
  bot.SendToOwner("reply");
  bot.DispatchHostEvent("dm_timer_60", "");
  EXPECT_EQ(client->keepAlives, 1) << "a reply went out in that minute";
  EXPECT_EQ(bot.SentThisMinute(), 0);
  EXPECT_EQ(client->signOns, 1);

  bot.DispatchHostEvent("plugin_stop", "");
  EXPECT_EQ(client->signOffs, 1);
  EXPECT_EQ(bot.ConnectionState(), BotConnection::Offline);
  bot.DispatchHostEvent("dm_timer_60", "");
  EXPECT_EQ(client->signOns, 2) << "the next minute tick logs in again";
  EXPECT_EQ(client->keepAlives, 1);
}

TEST_F(Connection, UnknownEventsAndTheTenSecondTimerDoNothing) {
  Online();
  host.actions.clear();
  for (const char* e : {"dm_timer_10", "DM_TIMER_5", "plugin_start ", "", "dm_download_removed"})
    bot.DispatchHostEvent(e, "17 2");
  EXPECT_TRUE(host.actions.empty());
  EXPECT_EQ(client->signOns, 1);
  EXPECT_TRUE(client->sent.empty());
}

// The host's reference itself is the plug-in object's (plugin_shell_test).
TEST_F(Connection, PrepareForUnloadSignsOffDropsTheHostAndSavesTheLog) {
  Online();
  bot.PrepareForUnload();
  host.actions.clear();
  EXPECT_EQ(bot.PerformHostAction("GetDownloadIDsList", "3"), "");
  EXPECT_TRUE(host.actions.empty()) << "the host is no longer reached";
  EXPECT_EQ(bot.Client(), nullptr);
  EXPECT_TRUE(bot.ActivityLog().empty());
  TZERoriBot reader;
  reader.SetPluginFolder(bot.PluginFolder());
  reader.LoadLog();
  ASSERT_FALSE(reader.ActivityLog().empty());
  EXPECT_EQ(reader.ActivityLog().back(),
            "07.03.26 09:05:04 - Connection closed - plug-in unloading");
}

// A shutdown logs one line that says why, not the sign-off's failure events
// with an empty (or an old, unrelated) reason; a failure without any error
// text says so too.
TEST_F(Connection, ShutdownLogsOneLineThatSaysWhy) {
  Online();
  client->lastError = "Bad password";  // an old error, unrelated to the shutdown
  const std::size_t before = bot.ActivityLog().size();
  bot.DispatchHostEvent("plugin_stop", "");
  bot.PrepareForUnload();
  TZERoriBot reader;
  reader.SetPluginFolder(bot.PluginFolder());
  reader.LoadLog();
  const std::vector<std::string>& lines = reader.ActivityLog();
  std::vector<std::string> connection;
  for (std::size_t i = before; i < lines.size(); ++i)
    if (lines[i].find("Connection") != std::string::npos) connection.push_back(lines[i]);
  EXPECT_EQ(connection,
            (std::vector<std::string>{"07.03.26 09:05:04 - Connection closed - plug-in stopped"}));

  Online();
  client->lastError.clear();
  client->OnConnectionFailed();
  EXPECT_TRUE(LogHas("Connection Failed - connection closed or refused, no error reported"));
}

// After "Bad password" the bot says so and tries again on the next minute
// tick: no back-off.
TEST_F(Connection, BadPasswordIsLoggedAndRetriedOnTheNextMinute) {
  Attach();
  bot.DispatchHostEvent("plugin_start", "");
  client->lastError = "Bad password";
  client->OnError(ERR_LOGIN, kErrorBadPassword, "Bad password");
  client->OnConnectionFailed();
  EXPECT_EQ(bot.ReconnectCountdown(), 0);
  EXPECT_TRUE(LogHas("Connection Failed - Bad password"));
  for (int tick = 2; tick <= 4; ++tick) {
    bot.DispatchHostEvent("dm_timer_60", "");
    EXPECT_EQ(client->signOns, tick);
  }
}

}  // namespace
}  // namespace kestrava::testing
