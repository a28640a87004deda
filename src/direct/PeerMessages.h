// The client's reading of the packets peers send over direct connections:
// unscrambling and checking, then plain messages (Windows-1251, or UTF-8
// marked so after their colours, which is converted), away-message requests,
// plug-in messages (contacts, contact requests, web addresses, file offers)
// and acknowledgements. Answers (acknowledgements, the away message) go back
// to the peer through the sink's SendToPeer, that is the manager.
//
// The decoder is free-standing so that the client, tests and fuzzers drive
// it alike: whatever it learns goes to a TPeerMessageSink of callbacks.
//
// Thread: the main thread (the answers draw from the process-wide generator).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/MessageText.h"
#include "toolkit/PacketBuffer.h"

namespace kestrava {

// Commands of peer message packets.
inline constexpr std::uint16_t kPeerCmdMessage = 0x07EE;  // 2030
inline constexpr std::uint16_t kPeerCmdAck = 0x07DA;      // 2010
inline constexpr std::uint16_t kPeerCmdCancel = 0x07D0;   // 2000

// A file offered by a peer (plug-in message "File"); the client turns it
// into its file-transfer request record (request kind 0: direct).
struct TPeerFileRequest {
  std::uint32_t UIN = 0;
  std::string Description;
  std::string FileName;
  std::uint32_t FileSize = 0;
  std::uint16_t Seq = 0;
  std::uint16_t Port = 0;
};

// What the decoder reports and what it needs. Empty callbacks are skipped.
struct TPeerMessageSink {
  bool ConvertToPlaintext = false;
  std::string AutoAwayMessage;

  std::function<void(const std::string& Msg, const std::string& UIN)> MessageRecv;
  // The form a plain message's text came in (toolkit/MessageText.h), told
  // before MessageRecv.
  std::function<void(std::uint32_t UIN, TTextForm Form)> MessageForm;
  std::function<void(const std::string& Description, const std::string& URL,
                     const std::string& UIN)>
      URLRecv;
  std::function<void(const std::string& UIN, std::vector<std::string> ContactList)> ContactListRecv;
  std::function<void(const std::string& UIN, const std::string& Reason)> ContactListRequest;
  std::function<void(const TPeerFileRequest& Request)> FTRequest;
  std::function<void(std::uint16_t ID)> DirectPacketAck;
  // Sends an answer to the peer (the manager's SendToPeer).
  std::function<bool(std::uint32_t UIN, TPacketBuffer& Packet)> SendToPeer;
  // The manager's AckFileRequest (UIN, port, sequence).
  std::function<void(std::uint32_t UIN, std::uint16_t Port, std::uint16_t Seq)> AckFileRequest;
};

// Reads one packet a session forwarded: `Packet` holds the whole frame (2
// length bytes, then the packet) and `Length` is the number of its bytes to
// read. The packet is unscrambled in place; one that fails the check, does
// not start with 2 or is too short is ignored. Nothing at or past `Length`
// is read: a text whose length field claims more ends with the packet, and
// numbers past the end read as 0.
void HandlePeerPacket(const TPeerMessageSink& sink, std::uint32_t UIN, TPacketBuffer& Packet,
                      std::uint32_t Length);

}  // namespace kestrava
