#include "bot/BotTexts.h"

#include <array>
#include <string_view>

#include "platform/CodePage.h"

namespace kestrava::texts {

namespace {

const std::string kEmpty;

// The help lines; line ends are added when the text is put together.
constexpr std::array<std::u8string_view, 17> kHelpLines = {
    u8"Поддерживаемые команды  (LIST,ADDURL,STARTURL,START,STOP,STARTALL,STOPALL,SPEED,SHUTDOUN,PASS=,DISKSPACE,HELP,PacketON,PacketOFF)",
    u8"LIST <параметр>- отображает информацию о закачках где <параметр> может принимать значение:",
    u8"     0 - Качаются в данный момент, 2 - все закачаные,3 - Все которые в паузе, 4 - Ошибка закачки  9- все в списке",
    u8"list без параметров (или с ошибочным параметром) вернет закачиваемые в данный момент закачки",
    u8"START <ID закачки(чек)> - стартовать/(поставить в очередь) закачку(и) с указанным(и) ID (если закачек несколько, то ID указываются через пробел",
    u8"STOP <ID закачки(чек)> - остановить/(убирает из очереди) закачку(и) с указанным(и) ID (если закачек несколько, то ID указываются через пробел)",
    u8"STARTALL - запускает все закачки",
    u8"STOPALL - останавливает все закачки",
    u8"ADDURL <URL> - добавить Урлу для закачки без старта самой закачки",
    u8"STARTURL <URL> - добавить Урлу для закачки и сразу ее стартовать",
    u8"SPEED <параметр>-  изменить скорость где <параметр> может принимать значение:",
    u8"     1 - Максимальная  2 - Средняя  3 - Низкая 4 - Автоматическая 5 - Регулируемая",
    u8"SHUTDOWN - выключение компьютера",
    u8"DISKSPACE - вышлет информацию о свободном пространстве на дисках",
    u8"PASS=<пароль смены владельца> - сменит владельца бота",
    u8"PacketON,PacketOFF - Включить/выключить пакетный режим отправки сообщений",
    u8"HELP - справка",
};

std::string Ansi(std::u8string_view utf8) {
  return AnsiText(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

std::string BuildHelpText() {
  std::string text;
  for (std::size_t i = 0; i < kHelpLines.size(); ++i) {
    text += Ansi(kHelpLines[i]);
    if (i == 0) {
      text += "\r\n";
    } else if (i + 1 < kHelpLines.size()) {
      text += '\r';
    }
  }
  return text;
}

template <std::size_t N>
const std::string& Pick(const std::array<std::string, N>& table, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= N) return kEmpty;
  return table[static_cast<std::size_t>(index)];
}

}  // namespace

const std::string& Greeting() {
  static const std::string t = Ansi(u8"ZA-Dod Включен");
  return t;
}
const std::string& HelpText() {
  static const std::string t = BuildHelpText();
  return t;
}
const std::string& ControlHandedTo() {
  static const std::string t = Ansi(u8"Управление передано UIN'у: ");
  return t;
}
const std::string& ControlReceivedFrom() {
  static const std::string t = Ansi(u8"Вы получили управление ботом от: ");
  return t;
}
const std::string& OwnerChangeRefused() {
  static const std::string t = Ansi(u8"Неверный пароль смены владельца от UIN'а: ");
  return t;
}
const std::string& ListEmpty() {
  static const std::string t = Ansi(u8"Список пуст");
  return t;
}
const std::string& StatusPrefix() {
  static const std::string t = Ansi(u8"Статус ");
  return t;
}
const std::string& SpeedChangedTo() {
  static const std::string t = Ansi(u8"Скорость изменена на ");
  return t;
}
const std::string& PacketModeOn() {
  static const std::string t = Ansi(u8"Включен пакетный режим отправки сообщений");
  return t;
}
const std::string& PacketModeOff() {
  static const std::string t = Ansi(u8"Включен обычный режим отправки сообщений");
  return t;
}
const std::string& DownloadAdded() {
  static const std::string t = Ansi(u8"Добавлена закачка ID=");
  return t;
}

const std::string& ListStateName(int digit) {
  static const std::array<std::string, 7> t = {Ansi(u8"Пауза"),          std::string(),
                                               Ansi(u8"Закачано"),       Ansi(u8"Качается"),
                                               Ansi(u8"Ошибка закачки"), Ansi(u8"Ошибка сервера"),
                                               Ansi(u8"В Очереди")};
  return Pick(t, digit);
}

const std::string& NoticeStateName(int digit) {
  static const std::array<std::string, 7> t = {Ansi(u8"Поставлено на паузу"),
                                               std::string(),
                                               Ansi(u8"Закачано"),
                                               Ansi(u8"Закачивается"),
                                               Ansi(u8"Ошибка закачки"),
                                               Ansi(u8"Ошибка сервера"),
                                               Ansi(u8"Поставлено в очередь")};
  return Pick(t, digit);
}

const std::string& SpeedName(int code) {
  static const std::array<std::string, 6> t = {
      std::string(),    Ansi(u8"максимальную"),   Ansi(u8"среднюю"),
      Ansi(u8"низкую"), Ansi(u8"автоматическую"), Ansi(u8"регулируемую")};
  return Pick(t, code);
}

}  // namespace kestrava::texts
