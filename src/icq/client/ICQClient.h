// TICQClient: the ICQ (OSCAR) client component that the plug-in creates once
// and drives. It holds the account and connection settings as properties,
// owns its network link (TICQNet), its login time-out timer (TMyTimer) and,
// once direct connections are wired in, a direct-connection manager. It runs
// the login sequence (login server, authorisation reply, redirect to the
// session server, start-up exchange, online), ends the session, dispatches
// every incoming frame and turns what it learns into events.
//
// Events are std::function members named as the component's events; an
// empty one is skipped. Every event gets the client as Sender. Event handlers
// may call the client's operations again (the plug-in sends replies from
// OnLogin and OnMessageRecv). Lists handed to an event (contact lists,
// e-mails, interests, server-list entries) become the handler's own.
//
// Texts are 8-bit strings (Windows-1251 for message texts); the client
// converts message texts to and from the forms contacts use on the wire.
//
// Owner: the plug-in object. Thread: the main thread only; the link's and
// the timer's callbacks arrive there, and no lock is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "icq/client/DirectWiring.h"
#include "icq/client/ICQNet.h"
#include "icq/client/MyTimer.h"
#include "icq/client/SilenceWatch.h"
#include "net/ICQSock.h"
#include "toolkit/ErrorTypes.h"
#include "toolkit/MessageText.h"
#include "toolkit/PacketBuffer.h"
#include "toolkit/ConnectionSettings.h"
#include "toolkit/ProxyType.h"

namespace kestrava {

// Characters of UCS-2 text in one channel-1 message: 7,900 bytes, which with
// the message's own fields (52 bytes at most, for a ten-digit UIN) keep the
// SNAC within the 8,000 bytes that the client announces as the largest
// message it takes (SNAC(04,02)) and that servers announce in turn.
inline constexpr std::size_t kUcs2CharsPerMessage = 3950;

// A file-transfer request, as handed to OnFTRequest.
struct TFTRequestRec {
  std::uint8_t ReqType = 0;  // 1: came through the server; 0: from a direct connection
  std::uint32_t Cookie = 0;  // first 4 bytes of the message cookie
  std::uint32_t MsgID = 0;   // the 16-bit message ID
  std::uint32_t UIN = 0;
  std::string Description;
  std::string FileName;
  std::uint32_t FileSize = 0;
  std::uint16_t Seq = 0;
  std::uint16_t Port = 0;
};

// A file being sent over a direct connection (raised by the manager only).
struct TSendFileRec {
  std::uint32_t UIN = 0;
  std::string Nick;
  std::uint32_t ID = 0;
  std::string Description;
  std::uint16_t Port = 0;
  std::uint16_t Seq = 0;
  std::vector<std::string> Files;
  std::uint32_t TotalSize = 0;
  std::uint32_t Speed = 0;
};

// One item of the server-stored contact list.
struct TServerListEntry {
  std::uint32_t Number = 0;  // the contact's UIN, or the group id for a group
  std::string Name;          // up to 255 characters
  std::uint16_t ItemType = 0;
  std::uint16_t ItemId = 0;
  std::uint16_t GroupId = 0;
  std::string SecondText;  // TLV 0x013A, up to 255 characters
  bool Authorized = true;  // false when the item carries TLV 0x0066
};

enum TInfoType : std::uint8_t {
  INFO_GENERAL = 0,
  INFO_MORE = 1,
  INFO_ABOUT = 2,
  INFO_PASSWORD = 3
};

// Fields of the general-information reply (OnUserGeneralInfo).
struct TUserGeneralInfo {
  std::string NickName, FirstName, LastName, Email, City, State, Phone, Fax, Street, Cellular, Zip,
      Country;
  std::uint8_t TimeZone = 0;
  bool PublishEmail = false;
};

// Fields of the work-information reply (OnUserWorkInfo).
struct TUserWorkInfo {
  std::string WCity, WState, WPhone, WFax, WAddress, WZip, WCountry, WCompany, WDepartment,
      WPosition, WOccupation, WHomePage;
};

// Fields of the more-information reply (OnUserInfoMore).
struct TUserInfoMore {
  std::uint16_t Age = 0;
  std::uint8_t Gender = 0;
  std::string HomePage;
  std::uint16_t BirthYear = 0;
  std::uint8_t BirthMonth = 0;
  std::uint8_t BirthDay = 0;
  std::string Lang1, Lang2, Lang3;
};

// Fields of a search result (OnUserFound).
struct TUserFoundInfo {
  std::string UIN, NickName, FirstName, LastName, Email;
  std::uint16_t Status = 0;
  std::uint8_t Gender = 0;
  std::uint8_t Age = 0;
  bool SearchComplete = false;
  bool Authorize = false;
};

// Presence data of a contact (OnOnlineInfo).
struct TOnlineInfo {
  std::uint16_t Port = 0;
  std::string InternalIP;  // dotted decimal
  std::string ExternalIP;  // dotted decimal
  double OnlineTime = 0;   // days since 1899-12-30, time of day as the fraction
  std::uint16_t Idle = 0;
  std::uint32_t ICQVersion = 0;
  std::uint32_t MirandaVersion = 0;
  std::uint8_t ProtoVer = 0;
  std::uint8_t UserCaps = 0;
};

class TICQClient {
 public:
  // --- event types ---------------------------------------------------------
  using TNotifyEvent = std::function<void(TICQClient* Sender)>;
  using TOnError =
      std::function<void(TICQClient* Sender, TErrorType ErrorType, const std::string& ErrorMsg)>;
  using TOnAdvPktParse = std::function<void(TICQClient* Sender, const std::uint8_t* Buffer,
                                            std::uint32_t BufLen, bool Incoming)>;
  using TOnMsgProc =
      std::function<void(TICQClient* Sender, const std::string& Msg, const std::string& UIN)>;
  using TOnURLRecv = std::function<void(TICQClient* Sender, const std::string& Description,
                                        const std::string& URL, const std::string& UIN)>;
  using TOnWPagerRecv =
      std::function<void(TICQClient* Sender, const std::string& PSender, const std::string& PEmail,
                         const std::string& PSenderIP, const std::string& Msg)>;
  using TOnOffMsgProc = std::function<void(TICQClient* Sender, double DateTime,
                                           const std::string& Msg, const std::string& UIN)>;
  using TOnOffURLRecv =
      std::function<void(TICQClient* Sender, double DateTime, const std::string& Description,
                         const std::string& URL, const std::string& UIN)>;
  using TOnContactListRecv = std::function<void(TICQClient* Sender, const std::string& UIN,
                                                std::vector<std::string> ContactList)>;
  using TOnContactListRequest =
      std::function<void(TICQClient* Sender, const std::string& UIN, const std::string& Reason)>;
  using TOnAutoMsgResponse =
      std::function<void(TICQClient* Sender, const std::string& UIN, std::uint16_t ID,
                         std::uint8_t RespStatus, const std::string& Msg)>;
  using TOnAdvancedMsgAck =
      std::function<void(TICQClient* Sender, const std::string& UIN, std::uint16_t ID,
                         std::uint8_t AcceptType, const std::string& AcceptMsg)>;
  using TOnMsgAck =
      std::function<void(TICQClient* Sender, const std::string& UIN, std::uint16_t ID)>;
  using TOnSMSReply = std::function<void(TICQClient* Sender, const std::string& Source,
                                         const std::string& SmsSender, const std::string& Time,
                                         const std::string& Text)>;
  using TOnFTRequest = std::function<void(TICQClient* Sender, const TFTRequestRec& RequestRec)>;
  using TOnDirectPacketAck = std::function<void(TICQClient* Sender, std::uint16_t ID)>;
  using TOnStatusChange =
      std::function<void(TICQClient* Sender, const std::string& UIN, std::uint32_t Status)>;
  using TOnOnlineInfo =
      std::function<void(TICQClient* Sender, const std::string& UIN, const TOnlineInfo& Info)>;
  using TOnUserEvent = std::function<void(TICQClient* Sender, const std::string& UIN)>;
  using TOnAuthRequest =
      std::function<void(TICQClient* Sender, const std::string& UIN, const std::string& Reason)>;
  using TOnAuthResponse = std::function<void(TICQClient* Sender, const std::string& UIN,
                                             bool Granted, const std::string& Reason)>;
  // A line about a direct connection the manager refused, and why.
  using TOnDirectRefused = std::function<void(TICQClient* Sender, const std::string& Text)>;
  using TOnServerListRecv =
      std::function<void(TICQClient* Sender, std::vector<TServerListEntry> SrvContactList)>;
  using TOnSSLChangeResponse = std::function<void(TICQClient* Sender, std::uint16_t ErrorCode)>;
  using TOnUserGeneralInfo =
      std::function<void(TICQClient* Sender, const std::string& UIN, const TUserGeneralInfo& Info)>;
  using TOnUserWorkInfo =
      std::function<void(TICQClient* Sender, const std::string& UIN, const TUserWorkInfo& Info)>;
  using TOnUserInfoMore =
      std::function<void(TICQClient* Sender, const std::string& UIN, const TUserInfoMore& Info)>;
  using TOnUserInfoAbout =
      std::function<void(TICQClient* Sender, const std::string& UIN, const std::string& About)>;
  using TOnUserInfoList = std::function<void(TICQClient* Sender, const std::string& UIN,
                                             std::vector<std::string> List)>;
  using TOnUserInfoBackground =
      std::function<void(TICQClient* Sender, const std::string& UIN, std::vector<std::string> Pasts,
                         std::vector<std::string> Affiliations)>;
  using TOnUserInfoShort =
      std::function<void(TICQClient* Sender, const std::string& UIN, const std::string& NickName,
                         const std::string& FirstName, const std::string& LastName,
                         const std::string& Email, bool UserFound, bool AuthRequired)>;
  using TOnUserFound = std::function<void(TICQClient* Sender, const TUserFoundInfo& Info)>;
  using TOnSMSAck =
      std::function<void(TICQClient* Sender, const std::string& Source, const std::string& Network,
                         const std::string& MsgId, bool Deliverable)>;
  using TOnInfoChanged =
      std::function<void(TICQClient* Sender, TInfoType InfoType, bool ChangedOk)>;
  using TOnParseDirectPkt =
      std::function<void(TICQClient* Sender, const std::uint8_t* Buffer, std::uint32_t BufLen,
                         bool Incoming, const std::string& UIN)>;
  // File-transfer relays of the direct-connection manager (no session raises them).
  using TOnFTInit = std::function<void(TICQClient* Sender, std::uint32_t UIN,
                                       std::uint32_t FileCount, std::uint32_t TotalBytes,
                                       std::uint32_t Speed, const std::string& NickName)>;
  using TOnFTStart =
      std::function<void(TICQClient* Sender, std::uint32_t UIN, const std::string& FileName,
                         std::uint32_t FileSize, std::uint32_t Speed)>;
  using TOnFTFileData =
      std::function<void(TICQClient* Sender, std::uint32_t UIN, const std::uint8_t* Data,
                         std::uint32_t DataLen, bool LastPacket)>;
  using TOnSendFileStart =
      std::function<void(void* Sender, std::uint32_t UIN, TSendFileRec SendFileRec)>;
  using TOnSendFileData = std::function<void(void* Sender, std::uint32_t UIN, std::uint8_t* Data,
                                             std::uint32_t& DataLen, bool& IsLastPacket)>;
  using TOnSendFileFinish = std::function<void(void* Sender, std::uint32_t UIN, bool Abort)>;

  // `directFactory` makes the direct-connection manager at each sign-on
  // (direct/ClientWiring.h: MakeDirectConnections); without one the client
  // signs on without direct connections.
  explicit TICQClient(TDirectManagerFactory directFactory = {});
  ~TICQClient();
  TICQClient(const TICQClient&) = delete;
  TICQClient& operator=(const TICQClient&) = delete;

  // --- properties ----------------------------------------------------------
  std::uint32_t UIN() const { return uin_; }
  void SetUIN(std::uint32_t value) { uin_ = value; }
  // Sent only inside the login packet (roasted); never logged or reported.
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& value) { password_ = value; }
  // Where and by which route the client connects, as one value; the
  // properties below read and write its fields.
  const TConnectionSettings& Connection() const { return connection_; }
  void SetConnection(const TConnectionSettings& value) { connection_ = value; }
  const std::string& ICQServer() const { return connection_.Server; }
  void SetICQServer(const std::string& value) { connection_.Server = value; }
  std::uint16_t ICQPort() const { return connection_.Port; }
  void SetICQPort(std::uint16_t value) { connection_.Port = value; }
  TProxyType ProxyType() const { return connection_.Proxy.Type; }
  void SetProxyType(TProxyType value) { connection_.Proxy.Type = value; }
  const std::string& ProxyHost() const { return connection_.Proxy.Host; }
  void SetProxyHost(const std::string& value) { connection_.Proxy.Host = value; }
  std::uint16_t ProxyPort() const { return connection_.Proxy.Port; }
  void SetProxyPort(std::uint16_t value) { connection_.Proxy.Port = value; }
  bool ProxyAuth() const { return connection_.Proxy.Auth; }
  void SetProxyAuth(bool value) { connection_.Proxy.Auth = value; }
  const std::string& ProxyUserID() const { return connection_.Proxy.UserID; }
  void SetProxyUserID(const std::string& value) { connection_.Proxy.UserID = value; }
  const std::string& ProxyPass() const { return connection_.Proxy.Pass; }
  void SetProxyPass(const std::string& value) { connection_.Proxy.Pass = value; }
  bool ProxyResolve() const { return connection_.Proxy.Resolve; }
  void SetProxyResolve(bool value) { connection_.Proxy.Resolve = value; }
  bool DisableDirectConnections() const { return disableDirect_; }
  void SetDisableDirectConnections(bool value) { disableDirect_ = value; }
  // The ports this client's direct-connection listener may take (3000 and
  // 50000 unless set).
  std::uint16_t PortRangeFirst() const { return portRange_.First; }
  void SetPortRangeFirst(std::uint16_t value) { portRange_.First = value; }
  std::uint16_t PortRangeLast() const { return portRange_.Last; }
  void SetPortRangeLast(std::uint16_t value) { portRange_.Last = value; }
  TICQLangType ErrorLanguage() const { return errorLanguage_; }
  // Also sets the link's language at once.
  void SetErrorLanguage(TICQLangType value);
  bool ConvertToPlaintext() const { return convertToPlaintext_; }
  void SetConvertToPlaintext(bool value) { convertToPlaintext_ = value; }
  // One decimal UIN per line; the setters copy the lines.
  const std::vector<std::string>& ContactList() const { return contactList_; }
  void SetContactList(const std::vector<std::string>& lines) { contactList_ = lines; }
  const std::vector<std::string>& VisibleList() const { return visibleList_; }
  void SetVisibleList(const std::vector<std::string>& lines) { visibleList_ = lines; }
  const std::vector<std::string>& InvisibleList() const { return invisibleList_; }
  void SetInvisibleList(const std::vector<std::string>& lines) { invisibleList_ = lines; }
  const std::string& AutoAwayMessage() const { return autoAwayMessage_; }
  void SetAutoAwayMessage(const std::string& value) { autoAwayMessage_ = value; }
  // Seconds allowed for the login-server phase; 0: no time-out.
  std::uint8_t ConnectionTimeout() const { return connectionTimeout_; }
  void SetConnectionTimeout(std::uint8_t value) { connectionTimeout_ = value; }
  // Host name of the ICQ HTTP gateway used with P_HTTP.
  const std::string& GatewayHost() const { return link_.GatewayHost; }
  void SetGatewayHost(const std::string& value) { link_.GatewayHost = value; }

  // --- public state --------------------------------------------------------
  bool SignedOn() const { return signedOn_; }
  const std::string& LastErrorText() const { return lastErrorText_; }
  // The message number (ICQLang) of the error being reported or reported
  // last; 0 for an error that has a text only (a socket's failure). Set
  // before OnError runs, so a handler can tell errors apart by number.
  int LastErrorCode() const { return lastErrorCode_; }

  // --- operations ----------------------------------------------------------
  // Starts the login sequence; a session in progress is started over.
  void SignOn(std::uint32_t Status, bool ExtraStatusFlag);
  // Ends the session; raises OnConnectionFailed (twice when signed on).
  void SignOff();
  // Sends a plain channel-1 message; nothing while not signed on. `Text` is
  // Windows-1251; it goes in the form the recipient reads (TextForms.cpp):
  // to a contact known to read Unicode as UCS-2 (character set 2), in
  // messages of at most kUcs2CharsPerMessage characters; to any other as
  // the bytes it is (character set 0).
  void SendText(std::uint32_t ToUIN, const std::string& Text);
  // Whether this client knows `UIN` to read Unicode messages: its client
  // announced the capability in its latest presence report (or the latest
  // user-info block of its messages), or its messages came in Unicode since
  // it last sent code-page text. Known for the contacts of ContactList and
  // for the latest stranger who wrote.
  bool ReadsUnicode(std::uint32_t UIN) const;
  // Puts a contact (decimal UIN text) on ContactList, and while signed on
  // announces it to the server (SNAC(03,04)) so its presence is reported.
  // Nothing for a text that is no UIN or a contact already listed.
  void AddContact(const std::string& UIN);
  // Takes a contact off ContactList, and while signed on off the server's
  // list (SNAC(03,05)); with a direct-connection manager it stops being a
  // peer there and its direct connections end.
  void RemoveContact(const std::string& UIN);
  // Whether a line of ContactList names this UIN.
  bool OnContactList(std::uint32_t UIN) const;
  // Authorization (Authorization.cpp). Sends SNAC(03,04) once more for a
  // contact already on ContactList while signed on, so that a server that
  // dropped the first one (sent before the client was ready) answers it,
  // with presence or with a refusal (OnBuddyRefused).
  void AnnounceContact(const std::string& UIN);
  // Asks a contact for authorization: a channel-4 message of type 0x06
  // whose text is the request's fields separated by 0xFE (nick, first and
  // last name, e-mail, all empty; the flag "0"; then `Reason`). Nothing
  // while not signed on.
  void SendAuthRequest(std::uint32_t ToUIN, const std::string& Reason);
  // Grants a contact authorization: a channel-4 message of type 0x08 with
  // an empty text. Nothing while not signed on.
  void SendAuthGrant(std::uint32_t ToUIN);
  // Announces a new status; nothing unless signed on and the class changes.
  void ChangeStatus(std::uint32_t Status);
  // Sends one keep-alive frame (channel 5) while signed on.
  void KeepSessionAlive();

  // --- events --------------------------------------------------------------
  TNotifyEvent OnLogin;
  TNotifyEvent OnConnectionFailed;
  TOnError OnError;
  TNotifyEvent OnLogOff;  // declared; no path raises it
  TOnAdvPktParse OnPktParse;
  TOnMsgProc OnMessageRecv;
  TOnURLRecv OnURLRecv;
  TOnWPagerRecv OnWPagerRecv;
  TOnOffMsgProc OnOfflineMsgRecv;
  TOnOffURLRecv OnOfflineURLRecv;
  TOnContactListRecv OnContactListRecv;
  TOnContactListRequest OnContactListRequest;
  TOnAutoMsgResponse OnAutoMsgResponse;
  TOnAdvancedMsgAck OnAdvancedMsgAck;
  TOnMsgAck OnMsgAck;
  TOnSMSReply OnSMSReply;
  TOnFTRequest OnFTRequest;
  TOnDirectPacketAck OnDirectPacketAck;
  TOnStatusChange OnStatusChange;
  TOnOnlineInfo OnOnlineInfo;
  TOnUserEvent OnUserOffline;
  TOnUserEvent OnAddedYou;
  TOnAuthRequest OnAuthRequest;
  TOnAuthResponse OnAuthResponse;
  // SNAC(03,0A): the server refused to report a contact's presence (the
  // contact has not authorized this UIN); once per UIN listed.
  TOnUserEvent OnBuddyRefused;
  // The direct-connection manager refused an incoming connection (a few
  // lines a minute at most; the manager counts the rest).
  TOnDirectRefused OnDirectRefused;
  TOnServerListRecv OnServerListRecv;
  TOnSSLChangeResponse OnSSLChangeResponse;
  TOnUserGeneralInfo OnUserGeneralInfo;
  TOnUserWorkInfo OnUserWorkInfo;
  TOnUserInfoMore OnUserInfoMore;
  TOnUserInfoAbout OnUserInfoAbout;
  TOnUserInfoList OnUserInfoInterests;
  TOnUserInfoList OnUserInfoMoreEmails;
  TOnUserInfoBackground OnUserInfoBackground;
  TOnUserInfoShort OnUserInfoShort;
  TOnUserFound OnUserFound;
  TNotifyEvent OnUserNotFound;
  TOnSMSAck OnSMSAck;
  TNotifyEvent OnSMSRefused;
  TOnInfoChanged OnInfoChanged;
  TNotifyEvent OnAuthorizationChangedOk;
  TNotifyEvent OnUnregisterOk;
  TNotifyEvent OnUnregisterBadPassword;
  TOnUserEvent OnNewUINRegistered;
  TNotifyEvent OnNewUINRefused;
  TOnParseDirectPkt OnPktDirectParse;
  TOnFTInit OnFTInit;
  TOnFTStart OnFTStart;
  TOnFTFileData OnFTFileData;
  TOnSendFileStart OnSendFileStart;
  TOnSendFileData OnSendFileData;
  TOnSendFileFinish OnSendFileFinish;  // declared; no path raises it

  // --- relays for the direct-connection manager (DirectWiring.h) ----------
  // Errors of the manager's sessions, through the error relay.
  void DirectError(TErrorType ErrorType, const std::string& ErrorMsg) {
    ReportError(ErrorType, ErrorMsg);
  }
  // The raw trace of a peer packet, as OnPktDirectParse.
  void DirectPacketDump(const std::uint8_t* Buffer, std::uint32_t BufLen, bool Incoming,
                        const std::string& PeerUIN) {
    if (OnPktDirectParse) OnPktDirectParse(this, Buffer, BufLen, Incoming, PeerUIN);
  }
  // A refused incoming connection, as OnDirectRefused.
  void DirectRefused(const std::string& Text) {
    if (OnDirectRefused) OnDirectRefused(this, Text);
  }
  // The form a peer's plain message came in, before OnMessageRecv.
  void DirectMessageForm(std::uint32_t PeerUIN, TTextForm Form) { NoteMessageForm(PeerUIN, Form); }
  bool HasDirectManager() const { return direct_ != nullptr; }

  // --- seams for tests, fuzzers and benchmarks -----------------------------
  // The link, so frames can be fed without a server.
  TICQNet& Link() { return link_; }
  TMyTimer& Timer() { return timer_; }
  // Milliseconds per second of ConnectionTimeout (1000 normally).
  void SetTimeoutUnitMsForTesting(std::uint32_t ms) { timeoutUnitMs_ = ms; }
  // Whether the client itself asks a silent server for an answer while
  // signed on (on by default only where the system cannot give up a
  // connection whose data stays unacknowledged), and the watch itself.
  void SetWatchSilenceForTesting(bool on) { watchSilence_ = on; }
  TSilenceWatch& SilenceWatchForTesting() { return silence_; }
  std::uint16_t FlapSequence() const { return flapSeq_; }

 private:
  struct FrameReader;

  // Direct-connection manager (DirectWiring.h).
  void CreateDirectManager();
  void ReleaseDirectManager();

  // Error relay and link callbacks.
  void ReportError(TErrorType kind, const std::string& text, int code = 0);
  void ReportErrorCode(TErrorType kind, int code);
  void LinkClosed();
  void LinkFailed();
  void TimedOut();
  // The server stayed silent, even to a request it must answer.
  void GiveUpSilentLink(std::uint32_t seconds);
  void CopySettingsToLink();
  void SendFrame(const std::uint8_t* data, std::size_t length);
  // Builds one frame in a buffer of its own, with `build(buffer, args...)`
  // (a builder of toolkit/Builders.h, or a lambda that writes a whole
  // FLAP frame), and sends it.
  template <typename Build, typename... Args>
  void SendBuilt(Build&& build, Args&&... args) {
    TPacketBuffer out;
    std::forward<Build>(build)(out, std::forward<Args>(args)...);
    SendFrame(out.Data, out.Cursor);
  }

  // Frame handler and dispatch.
  void HandleFrame(const TFlapHeader& header, const std::uint8_t* data);
  void HandleChannel1(std::uint16_t length);
  void HandleAuthReply(FrameReader& r);
  void HandleSnac(FrameReader& r);
  void RateInfoReceived(FrameReader& r);
  // Rate classes (RateLimits.cpp): SNAC(01,07) read into the link's pacer,
  // and the server's rate notices SNAC(01,0A).
  void ReadRateClasses(FrameReader& r);
  void HandleRateChange(FrameReader& r);
  void CompleteLogin();

  // Messages.
  void HandleIncomingMessage(FrameReader& r);
  void HandleMessageChannel1(FrameReader& r, const std::string& uin);
  void HandleMessageChannel2(FrameReader& r, const std::string& uin, std::uint32_t cookie,
                             std::uint16_t msgId);
  void HandleMessageChannel4(FrameReader& r, const std::string& uin);
  void HandlePeerAck(FrameReader& r);
  void HandleServerAck(FrameReader& r);
  void HandleWebPager(const std::string& text);
  // Steps over a message's user-info block, noting the sender's capability
  // list when it has one.
  void NoteSenderCapabilities(FrameReader& r, const std::string& uin);
  void RaiseMessage(std::string text, const std::string& uin);

  // What contacts read (TextForms.cpp): a capability list seen in a
  // presence report or a message's user-info block, and the form of a
  // received plain message.
  void NoteCapabilities(std::uint32_t uin, bool unicode);
  void NoteMessageForm(std::uint32_t uin, TTextForm form);
  struct UnicodeKnowledge {
    bool announced = false;  // the latest capability list holds the capability
    bool wrote = false;      // Unicode text came since the last code-page text
  };
  UnicodeKnowledge& KnowledgeOf(std::uint32_t uin);

  // Status and presence.
  void HandleOnline(FrameReader& r);
  void HandleOffline(FrameReader& r);

  // Information services and server-stored list.
  void HandleMetaReply(FrameReader& r);
  void HandleOfflineMessage(FrameReader& r);
  void HandleInfoReply(FrameReader& r);
  void HandleServerList(FrameReader& r);
  void HandleSSLChange(FrameReader& r);
  // `extraBlock`: the SNAC's flags announced a block after its header.
  void HandleAuthRequestSnac(FrameReader& r, bool extraBlock);
  void HandleAuthResponseSnac(FrameReader& r, bool extraBlock);
  void HandleAddedYou(FrameReader& r, bool extraBlock);
  // Authorization (Authorization.cpp): SNAC(03,0A), SNAC(13,15), and the
  // authorization types of typed and offline messages (true when `typeWord`
  // is one of them and its event was raised).
  void HandleBuddyRefused(FrameReader& r);
  void HandleFutureAuthGranted(FrameReader& r);
  bool HandleAuthorizationMessage(std::uint32_t typeWord, const std::string& text,
                                  const std::string& uin);
  void HandleRegistration(FrameReader& r, bool refused);

  std::uint32_t uin_ = 0;
  std::string password_;
  TConnectionSettings connection_;
  bool disableDirect_ = false;
  TICQLangType errorLanguage_ = LANG_EN;
  bool convertToPlaintext_ = false;
  std::vector<std::string> contactList_;
  std::vector<std::string> visibleList_;
  std::vector<std::string> invisibleList_;
  std::string autoAwayMessage_;
  std::uint8_t connectionTimeout_ = 0;

  bool signedOn_ = false;
  // A login is under way: from SignOn until it completes or fails.
  bool loggingIn_ = false;
  std::string lastErrorText_;
  int lastErrorCode_ = 0;

  std::uint16_t flapSeq_ = 0;
  std::uint16_t metaSeq_ = 2;
  std::string sessionCookie_;
  bool atLoginServer_ = false;
  std::uint32_t status_ = 0;
  std::uint32_t dcCookie_ = 0;
  std::uint32_t timeoutUnitMs_ = 1000;

  TICQNet link_;
  TMyTimer timer_;
  bool watchSilence_ = false;
  TSilenceWatch silence_;
  TDirectManagerFactory directFactory_;
  TPortRange portRange_{3000, 50000};
  std::unique_ptr<IDirectConnections> direct_;
  // Per UIN: whether it reads Unicode. Contacts are kept; of the others only
  // the latest, so strangers cannot make it grow.
  std::map<std::uint32_t, UnicodeKnowledge> unicodeReaders_;

  // Incoming frames are copied here; bytes past the current frame are kept
  // zero so short packets read zeros, and only what the previous frame
  // dirtied is cleared again.
  struct InBuffer;
  std::unique_ptr<InBuffer> in_;
  int frameDepth_ = 0;
};

}  // namespace kestrava
