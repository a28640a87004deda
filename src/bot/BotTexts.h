// The bot's fixed texts as the exact Windows-1251 bytes it sends, shows and
// logs. The source keeps them as UTF-8; each is converted once, on first use.
//
// Thread: any after first use; first use on the main thread.
#pragma once

#include <string>

namespace kestrava::texts {

const std::string& Greeting();         // "ZA-Dod Включен"
const std::string& HelpText();         // 17 lines, CR LF after the first, CR after the next 15
const std::string& ControlHandedTo();  // "Управление передано UIN'у: "
const std::string& ControlReceivedFrom();  // "Вы получили управление ботом от: "
// Told to the owner on the first wrong owner-change password of a window.
const std::string& OwnerChangeRefused();  // "Неверный пароль смены владельца от UIN'а: "
const std::string& ListEmpty();       // "Список пуст"
const std::string& StatusPrefix();    // "Статус "
const std::string& SpeedChangedTo();  // "Скорость изменена на "
const std::string& PacketModeOn();
const std::string& PacketModeOff();
const std::string& DownloadAdded();  // "Добавлена закачка ID="

// State name in list replies for the host's state digit; empty for 1 and
// any other value.
const std::string& ListStateName(int digit);
// State name in notices; empty for any value without a name (1 is handled
// by the caller: no notice at all).
const std::string& NoticeStateName(int digit);
// Speed name for codes 1-5; empty otherwise.
const std::string& SpeedName(int code);

}  // namespace kestrava::texts
