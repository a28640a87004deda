// The direct-connection manager: listens on a port of the process-wide port
// range, turns every accepted connection into a session, keeps the table of
// contacts whose direct-connection data the server announced, binds sessions
// to their contacts, hands the sessions' unhandled packets to the client and
// sends the client's answers back on the right session, and closes sessions
// that have been idle for more than 324,000 ms (checked every second while
// any connection is open; with none, the sweep's timer rests so that an idle
// client does not wake the main thread every second).
//
// Owned by the ICQ client while it signs on and is signed on (one manager per
// login). The manager owns its listening server, its timer, its sessions and
// its peer table.
//
// Thread: the main thread only. Accepted connections, socket notifications
// and timer ticks are handed to the main thread before they reach it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "direct/DirectSession.h"
#include "direct/PeerEntry.h"
#include "toolkit/ConnectionSettings.h"
#include "toolkit/ErrorTypes.h"
#include "toolkit/PacketBuffer.h"
#include "net/ICQSock.h"
#include "net/NetEvents.h"

namespace kestrava {

class TMySocket;
class TSrvSocket;
class TTHreadTimer;
struct TSendFileRec;  // icq/client/ICQClient.h

// Idle limit of a session, in milliseconds; a session idle longer is closed.
inline constexpr std::uint32_t kDcIdleLimitMs = 324000;
// Period of the idle sweep.
inline constexpr std::uint32_t kDcSweepIntervalMs = 1000;
// The listener accepts any address, so connections whose peer has not yet
// introduced itself are limited: at most this many at once ...
inline constexpr std::size_t kDcMaxWaiting = 16;
// ... at most this many of them from one address (further ones are closed
// as soon as they are accepted, before they get a thread) ...
inline constexpr std::size_t kDcMaxWaitingPerAddress = 4;
// ... and each is closed when its introduction has not passed the checks
// this many milliseconds after it was accepted.
inline constexpr std::uint32_t kDcIntroductionLimitMs = 30000;
// Refused connections are reported (OnRefusal) at most this many times in
// a window of this many milliseconds; the rest are counted and the count is
// told with the next report.
inline constexpr int kDcRefusalReportsPerWindow = 3;
inline constexpr std::uint32_t kDcRefusalWindowMs = 60000;

class TicqDCM : public TObject {
 public:
  using TOnPeerPacket = TicqBaseDC::TOnUnhandledPacket;
  // File-transfer events, relayed by the client; no session of this system
  // raises them. Sender is the session.
  using TOnFTInit = std::function<void(TObject* Sender, std::uint32_t UIN, std::uint32_t FileCount,
                                       std::uint32_t TotalBytes, std::uint32_t Speed,
                                       const std::string& NickName)>;
  using TOnFTStart =
      std::function<void(TObject* Sender, std::uint32_t UIN, const std::string& FileName,
                         std::uint32_t FileSize, std::uint32_t Speed)>;
  using TOnFTFileData =
      std::function<void(TObject* Sender, std::uint32_t UIN, const std::uint8_t* Data,
                         std::uint32_t DataLen, bool LastPacket)>;
  using TOnSendFileStart =
      std::function<void(TObject* Sender, std::uint32_t UIN, const TSendFileRec& SendFileRec)>;
  using TOnSendFileData = std::function<void(TObject* Sender, std::uint32_t UIN, std::uint8_t* Data,
                                             std::uint32_t& DataLen, bool& IsLastPacket)>;
  using TOnSendFileFinish = std::function<void(TObject* Sender, std::uint32_t UIN, bool Abort)>;

  // Listens on the first port of `ports` that can be had (bound and
  // listening; ListenPort is that port) and starts the sweep's timer with
  // the first connection. When no port of the range can be had the manager
  // does not listen, ListenPort is 0, and one diagnostic line says so; it
  // then simply receives no connections (see Listening()).
  explicit TicqDCM(std::uint32_t ownUIN, TPortRange ports = {});
  // Stops the timer and the server, then closes every session.
  ~TicqDCM() override;

  // Raises OnError (the sessions' failures arrive here).
  virtual void RaiseError(TObject* Sender, TErrorType ErrorType, const std::string& ErrorMsg);

  // Registers or refreshes a contact announced by the server. A refresh
  // clears Ready and closes the contact's sessions. A block without an
  // address or without a port is the placeholder some servers send before
  // the real one: it registers nothing and leaves an entry as it was.
  void AddOrUpdatePeer(std::uint32_t UIN, std::uint32_t Cookie, std::uint32_t ExternalIP,
                       std::uint32_t InternalIP, std::uint16_t Port);
  // The cookie this client announced in its login status. An introduction
  // may carry it (least significant byte first) instead of the peer's own
  // announced cookie. Until it is set only the peer's cookie counts.
  void SetOwnCookie(std::uint32_t Cookie);
  bool HasOwnCookie() const { return hasOwnCookie_; }
  std::uint32_t OwnCookie() const { return ownCookie_; }
  // Sends the packet on the contact's first-slot session when the contact is
  // known, Ready and connected there; true when it was handed to the session.
  bool SendToPeer(std::uint32_t UIN, TPacketBuffer& Packet);
  // Acknowledgement of a file request; looks at the contact's third slot,
  // which no session of this system occupies, so nothing happens.
  void AckFileRequest(std::uint32_t UIN, std::uint16_t Value1, std::uint16_t Value2);
  // Closes the contact's sessions and removes its entry.
  void RemovePeer(std::uint32_t UIN);
  // The first entry with this UIN, or null; `index` receives its position.
  PeerEntry* FindPeer(std::uint32_t UIN, std::size_t* index = nullptr);
  // Closes the session a slot refers to and empties the slot.
  void CloseSession(TicqBaseDC*& Slot);
  // The sweep the timer runs every second while a connection is open: idle
  // sessions, and connections that have not introduced themselves in time.
  void SweepIdle();
  // Whether the sweep's timer runs (exactly while a connection is open).
  bool SweepRunning() const;
  // Connections accepted and not yet past the checks of their introduction.
  std::size_t WaitingCount() const;
  // A session's peer was refused for `reason` (DirectRefusals.cpp): raises
  // OnRefusal with one line naming the peer's address, the UIN it claimed
  // and the reason, within the limit above. Nothing is sent to the peer.
  void ReportRefusal(const TicqBaseDC& session, std::uint32_t claimedUIN, std::string_view reason);

  // The port listened on; 0 when none could be had.
  std::uint16_t ListenPort() const { return listenPort_; }
  std::uint32_t OwnUIN() const { return ownUIN_; }
  const PeerEntry& OwnEntry() const { return ownEntry_; }
  // Whether the listening server accepted its port.
  bool Listening() const;
  std::size_t SessionCount() const { return sessions_.size(); }
  TicqBaseDC* SessionAt(std::size_t i) const { return sessions_[i].get(); }
  std::size_t PeerCount() const { return peers_.size(); }
  const PeerEntry& PeerAt(std::size_t i) const { return *peers_[i]; }

  // The client's proxy settings; nothing in the direct connections uses them.
  void SetProxy(const TProxySettings& proxy) { proxy_ = proxy; }
  const TProxySettings& Proxy() const { return proxy_; }

  TOnError OnError;
  TOnParseDirectPkt OnPeerPacketDump;
  TOnPeerPacket OnPeerPacket;
  std::function<void(const std::string& Text)> OnRefusal;
  TOnFTInit OnFTInit;
  TOnFTStart OnFTStart;
  TOnFTFileData OnFTFileData;
  TOnSendFileStart OnSendFileStart;
  TOnSendFileData OnSendFileData;
  TOnSendFileFinish OnSendFileFinish;

 private:
  friend class TicqBaseDC;

  // Whether a new connection from this address may wait for its
  // introduction (the flood limits above).
  bool Admit(std::uint32_t remoteAddress) const;
  void AcceptSession(std::unique_ptr<TMySocket> socket);
  // Moves a session whose peer proved who it is into the contact's first slot.
  void BindSession(TicqBaseDC& session, PeerEntry& entry);
  // Takes a session out of its slot and of the session list and destroys it,
  // after the call in progress when it is busy.
  void DetachSession(TicqBaseDC& session);
  void Dispose(std::unique_ptr<TicqBaseDC> session);
  // Runs the sweep's timer while there is a connection to sweep, and
  // stops it when the last one has gone. The time-outs are measured from
  // the connections' own time stamps, so a resting timer delays none.
  void UpdateSweepTimer();

  std::uint32_t ownUIN_;
  std::uint32_t ownCookie_ = 0;
  bool hasOwnCookie_ = false;
  std::uint16_t listenPort_ = 0;
  PeerEntry ownEntry_;
  std::unique_ptr<TSrvSocket> server_;
  std::unique_ptr<TTHreadTimer> timer_;
  std::vector<std::unique_ptr<TicqBaseDC>> sessions_;
  std::vector<std::unique_ptr<PeerEntry>> peers_;  // stable addresses: sessions point at them

  TProxySettings proxy_;
  // Refusal reports: when the current window began, reports in it, and
  // refusals left unreported since the last report.
  std::uint32_t refusalWindowStart_ = 0;
  int refusalsReported_ = 0;
  int refusalsUnreported_ = 0;
};

// The manager class the client creates; adds nothing.
class TDirectControl : public TicqDCM {
 public:
  using TicqDCM::TicqDCM;
};

}  // namespace kestrava
