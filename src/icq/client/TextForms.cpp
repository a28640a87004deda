// TICQClient: which contacts read Unicode messages, and sending a message in
// the form its recipient reads.
//
// A contact reads Unicode when its client lists the Unicode-messages
// capability (in a presence report, or in the user-info block that servers
// put before its messages; the latest list counts), or when its messages
// came in UCS-2 or marked UTF-8 since it last sent text in a code page.
// Plain ASCII changes nothing: Unicode clients send it as character set 0.
#include <string_view>

#include "icq/client/ClientInternal.h"
#include "toolkit/Builders.h"
#include "platform/Clock.h"

namespace kestrava {

TICQClient::UnicodeKnowledge& TICQClient::KnowledgeOf(std::uint32_t uin) {
  if (!OnContactList(uin)) {
    std::erase_if(unicodeReaders_, [this, uin](const auto& entry) {
      return entry.first != uin && !OnContactList(entry.first);
    });
  }
  return unicodeReaders_[uin];
}

void TICQClient::NoteCapabilities(std::uint32_t uin, bool unicode) {
  KnowledgeOf(uin).announced = unicode;
}

void TICQClient::NoteMessageForm(std::uint32_t uin, TTextForm form) {
  if (form == TTextForm::Ascii) return;
  KnowledgeOf(uin).wrote = form == TTextForm::Unicode;
}

bool TICQClient::ReadsUnicode(std::uint32_t UIN) const {
  const auto it = unicodeReaders_.find(UIN);
  return it != unicodeReaders_.end() && (it->second.announced || it->second.wrote);
}

void TICQClient::SendText(std::uint32_t ToUIN, const std::string& Text) {
  if (!signedOn_) return;
  if (!ReadsUnicode(ToUIN)) {
    SendBuilt(BuildMessage, 0, RandomBelow(0xFFFFAA), flapSeq_, std::string_view(Text), ToUIN,
              kCharsetAscii);
    return;
  }
  for (const std::string_view piece : SplitMessageText(Text, kUcs2CharsPerMessage)) {
    const std::string ucs2 = AnsiToUcs2Be(piece);
    SendBuilt(BuildMessage, 0, RandomBelow(0xFFFFAA), flapSeq_, std::string_view(ucs2), ToUIN,
              kCharsetUcs2);
  }
}

}  // namespace kestrava
