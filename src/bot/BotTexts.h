// The bot's texts to its owner, in Russian and in English, as the exact
// 8-bit bytes it sends (Russian in Windows-1251; English is plain ASCII, the
// same bytes in every code page). Both forms of each text stand side by side
// in one table (BotTexts.cpp); the source keeps them as UTF-8 and each is
// converted once, on first use. The bot's log texts are not here: they stay
// as they are whatever the language.
//
// Thread: any after first use; first use on the main thread.
#pragma once

#include <string>

#include "settings/Language.h"

namespace kestrava::texts {

enum class Phrase {
  Greeting,         // "ZA-Dod Включен"
  ControlHandedTo,  // "Управление передано UIN'у: " (+ the new owner)
  ControlReceivedFrom,  // "Вы получили управление ботом от: " (+ the old owner)
  // Told to the owner on the first wrong owner-change password of a window.
  OwnerChangeRefused,  // "Неверный пароль смены владельца от UIN'а: " (+ the sender)
  ListEmpty,       // "Список пуст"
  StatusPrefix,    // "Статус " (second line of a list reply)
  SpeedChangedTo,  // "Скорость изменена на " (+ SpeedName)
  PacketModeOn,
  PacketModeOff,
  DownloadAdded,  // "Добавлена закачка ID=" (+ the identifier)
  // The reason of the bot's authorization request to its owner.
  AuthRequestReason,
};

const std::string& Text(Phrase phrase, Language language);

// 17 lines, CR LF after the first, CR after the next 15, nothing after the last.
const std::string& HelpText(Language language);

// State name in list replies for the host's state digit; empty for 1 and
// any other value.
const std::string& ListStateName(int digit, Language language);
// State name in notices; empty for any value without a name (1 is handled
// by the caller: no notice at all).
const std::string& NoticeStateName(int digit, Language language);
// Speed name for codes 1-5; empty otherwise.
const std::string& SpeedName(int code, Language language);

}  // namespace kestrava::texts
