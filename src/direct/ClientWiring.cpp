// The manager's events connected to the client, and the reading of peer
// packets into the client's events.
#include "direct/ClientWiring.h"

#include <string>
#include <utility>

#include "direct/PeerMessages.h"
#include "icq/client/ICQClient.h"

namespace kestrava {

// The manager is built in the initializer list for the client's UIN and its first-to-last port
// range; this works because client_ is declared before manager_. The body then connects every
// manager event to the client.
TDirectClientLink::TDirectClientLink(TICQClient& client)
    : client_(client),
      manager_(std::make_unique<TDirectControl>(
          client.UIN(), TPortRange{client.PortRangeFirst(), client.PortRangeLast()})) {
  TDirectControl& m = *manager_;
  TICQClient* c = &client_;
  // Errors, dumps and refusals go to the client's relay methods every time. The file-transfer
  // events below are passed on only when the client has set a handler for them.
  m.OnError = [c](TObject*, TErrorType type, const std::string& text) {
    c->DirectError(type, text);
  };
  // The peer's UIN reaches the client as decimal text.
  m.OnPeerPacketDump = [c](TObject*, const std::uint8_t* buf, std::uint32_t len, bool incoming,
                           std::uint32_t uin) {
    c->DirectPacketDump(buf, len, incoming, std::to_string(uin));
  };
  // This handler captures the link itself rather than the client. The destructor clears it.
  m.OnPeerPacket = [this](TMySocket*, std::uint32_t uin, TPacketBuffer& packet,
                          std::uint32_t length) { HandlePeerPacket(uin, packet, length); };
  // The three transfer events name the client as sender. The two send-file events pass the
  // manager's sender through unchanged.
  m.OnFTInit = [c](TObject*, std::uint32_t uin, std::uint32_t count, std::uint32_t total,
                   std::uint32_t speed, const std::string& nick) {
    if (c->OnFTInit) c->OnFTInit(c, uin, count, total, speed, nick);
  };
  m.OnFTStart = [c](TObject*, std::uint32_t uin, const std::string& name, std::uint32_t size,
                    std::uint32_t speed) {
    if (c->OnFTStart) c->OnFTStart(c, uin, name, size, speed);
  };
  m.OnFTFileData = [c](TObject*, std::uint32_t uin, const std::uint8_t* data, std::uint32_t len,
                       bool last) {
    if (c->OnFTFileData) c->OnFTFileData(c, uin, data, len, last);
  };
  m.OnSendFileStart = [c](TObject* sender, std::uint32_t uin, const TSendFileRec& rec) {
    if (c->OnSendFileStart) c->OnSendFileStart(sender, uin, rec);  // the record as a copy
  };
  // len and last are references, so whatever the client's handler writes into them goes back to
  // the manager.
  m.OnSendFileData = [c](TObject* sender, std::uint32_t uin, std::uint8_t* data, std::uint32_t& len,
                         bool& last) {
    if (c->OnSendFileData) c->OnSendFileData(sender, uin, data, len, last);
  };
  m.OnRefusal = [c](const std::string& text) { c->DirectRefused(text); };
  m.SetProxy(client.Connection().Proxy);
}

// Only the error, dump, packet and refusal handlers are cleared. The file-transfer handlers, which
// capture only the client, stay set until the manager goes with the link.
TDirectClientLink::~TDirectClientLink() {
  manager_->OnError = nullptr;
  manager_->OnPeerPacketDump = nullptr;
  manager_->OnPeerPacket = nullptr;
  manager_->OnRefusal = nullptr;
}

// This and the next three methods forward straight to the manager.
std::uint16_t TDirectClientLink::ListenPort() const { return manager_->ListenPort(); }

void TDirectClientLink::AddOrUpdatePeer(std::uint32_t uin, std::uint32_t cookie,
                                        std::uint32_t externalIp, std::uint32_t internalIp,
                                        std::uint16_t port) {
  manager_->AddOrUpdatePeer(uin, cookie, externalIp, internalIp, port);
}

void TDirectClientLink::RemovePeer(std::uint32_t uin) { manager_->RemovePeer(uin); }

void TDirectClientLink::SetOwnCookie(std::uint32_t cookie) { manager_->SetOwnCookie(cookie); }

void TDirectClientLink::HandlePeerPacket(std::uint32_t uin, TPacketBuffer& packet,
                                         std::uint32_t length) {
  // A sink of its own for every packet: a handler may sign on again, which
  // destroys this link and its manager while the packet is being read.
  TICQClient* c = &client_;
  // The sink's lambdas capture raw client and manager pointers, never this, so none of them reads
  // the link's own members.
  TDirectControl* m = manager_.get();
  TPeerMessageSink sink;
  // The plaintext and auto-away settings are read again for each packet, so a change in the client
  // applies from the next packet on.
  sink.ConvertToPlaintext = c->ConvertToPlaintext();
  sink.AutoAwayMessage = c->AutoAwayMessage();
  sink.MessageRecv = [c](const std::string& msg, const std::string& from) {
    if (c->OnMessageRecv) c->OnMessageRecv(c, msg, from);
  };
  sink.MessageForm = [c](std::uint32_t from, TTextForm form) { c->DirectMessageForm(from, form); };
  sink.URLRecv = [c](const std::string& description, const std::string& url,
                     const std::string& from) {
    if (c->OnURLRecv) c->OnURLRecv(c, description, url, from);
  };
  sink.ContactListRecv = [c](const std::string& from, std::vector<std::string> list) {
    if (c->OnContactListRecv) c->OnContactListRecv(c, from, std::move(list));
  };
  sink.ContactListRequest = [c](const std::string& from, const std::string& reason) {
    if (c->OnContactListRequest) c->OnContactListRequest(c, from, reason);
  };
  // A request is converted into the client's record only when a handler exists. ReqType is always
  // 0 here.
  sink.FTRequest = [c](const TPeerFileRequest& f) {
    if (!c->OnFTRequest) return;
    TFTRequestRec rec;
    rec.ReqType = 0;
    rec.UIN = f.UIN;
    rec.Description = f.Description;
    rec.FileName = f.FileName;
    rec.FileSize = f.FileSize;
    rec.Seq = f.Seq;
    rec.Port = f.Port;
    c->OnFTRequest(c, rec);
  };
  sink.DirectPacketAck = [c](std::uint16_t id) {
    if (c->OnDirectPacketAck) c->OnDirectPacketAck(c, id);
  };
  // Answers to the peer go through the manager, and the manager's result is returned to the
  // reader.
  sink.SendToPeer = [m](std::uint32_t to, TPacketBuffer& p) { return m->SendToPeer(to, p); };
  sink.AckFileRequest = [m](std::uint32_t to, std::uint16_t port, std::uint16_t seq) {
    m->AckFileRequest(to, port, seq);
  };
  // The namespace-qualified call reaches the free reader rather than this member, which would
  // otherwise call itself.
  kestrava::HandlePeerPacket(sink, uin, packet, length);
}

// Each call makes a new link, and with it a new manager.
std::unique_ptr<IDirectConnections> MakeDirectConnections(TICQClient& client) {
  return std::make_unique<TDirectClientLink>(client);
}

}  // namespace kestrava
