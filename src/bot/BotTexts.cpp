/*
 * Gives the bot's texts for its owner, in Russian or English, from one table whose rows are keyed
 * by group and number. The table holds UTF-8 literals. Converted turns all of them into 8-bit text
 * once, on first use, keeping kTable's row order, so Find can return references that stay valid
 * for the rest of the program. Every public lookup is a linear scan by Find, and it yields the
 * empty text when no row matches. The help text is joined from its seventeen rows once per
 * language and kept beside the table.
 */
#include "bot/BotTexts.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"

namespace kestrava::texts {

namespace {

// What a row of the table is: a phrase (its number is the Phrase), a line of
// the help text (1-17), a state name of list replies or of notices (by the
// host's state digit), or a speed name (by the owner's code).
enum class Group { Phrase, HelpLine, ListState, NoticeState, Speed };

// The meaning of `number` depends on `group`: a Phrase value, a help line from 1 to 17, a state
// digit, or a speed code. The pair is expected to be unique, because Find stops at the first
// match.
struct Row {
  Group group;
  int number;
  std::u8string_view russian;
  std::u8string_view english;
};

// Gives the numeric value that a Phrase row stores, so Text can search with the same key the table
// was built with.
constexpr int P(Phrase phrase) { return static_cast<int>(phrase); }

constexpr int kHelpLineCount = 17;

// Every text the bot sends its owner, Russian beside English.
constexpr Row kTable[] = {
    {Group::Phrase, P(Phrase::Greeting), u8"ZA-Dod Включен", u8"ZA-Dod switched on"},
    {Group::Phrase, P(Phrase::ControlHandedTo), u8"Управление передано UIN'у: ",
     u8"Control handed over to UIN: "},
    {Group::Phrase, P(Phrase::ControlReceivedFrom), u8"Вы получили управление ботом от: ",
     u8"You received control of the bot from: "},
    {Group::Phrase, P(Phrase::OwnerChangeRefused), u8"Неверный пароль смены владельца от UIN'а: ",
     u8"Wrong owner-change password from UIN: "},
    {Group::Phrase, P(Phrase::ListEmpty), u8"Список пуст", u8"The list is empty"},
    {Group::Phrase, P(Phrase::StatusPrefix), u8"Статус ", u8"Status "},
    {Group::Phrase, P(Phrase::SpeedChangedTo), u8"Скорость изменена на ", u8"Speed changed to "},
    {Group::Phrase, P(Phrase::PacketModeOn), u8"Включен пакетный режим отправки сообщений",
     u8"Packet mode of sending messages switched on"},
    {Group::Phrase, P(Phrase::PacketModeOff), u8"Включен обычный режим отправки сообщений",
     u8"Normal mode of sending messages switched on"},
    {Group::Phrase, P(Phrase::DownloadAdded), u8"Добавлена закачка ID=", u8"Download added ID="},
    {Group::Phrase, P(Phrase::AuthRequestReason),
     u8"Здравствуйте! Это ваш бот Kestrava. Пожалуйста, авторизуйте меня: тогда я буду видеть "
     u8"ваш статус и смогу принимать прямые соединения от вашего клиента.",
     u8"Hello! This is your Kestrava bot. Please authorize me: then I will see your status and "
     u8"can accept direct connections from your client."},

    {Group::HelpLine, 1,
     u8"Поддерживаемые команды  (LIST,ADDURL,STARTURL,START,STOP,STARTALL,STOPALL,SPEED,SHUTDOUN,"
     u8"PASS=,DISKSPACE,HELP,PacketON,PacketOFF)",
     u8"Supported commands  (LIST,ADDURL,STARTURL,START,STOP,STARTALL,STOPALL,SPEED,SHUTDOWN,"
     u8"PASS=,DISKSPACE,HELP,PacketON,PacketOFF)"},
    {Group::HelpLine, 2,
     u8"LIST <параметр>- отображает информацию о закачках где <параметр> может принимать "
     u8"значение:",
     u8"LIST <parameter>- shows the downloads, where <parameter> may be:"},
    {Group::HelpLine, 3,
     u8"     0 - Качаются в данный момент, 2 - все закачаные,3 - Все которые в паузе, 4 - Ошибка "
     u8"закачки  9- все в списке",
     u8"     0 - downloading now, 2 - all downloaded, 3 - all paused, 4 - download error  9 - "
     u8"all in the list"},
    {Group::HelpLine, 4,
     u8"list без параметров (или с ошибочным параметром) вернет закачиваемые в данный момент "
     u8"закачки",
     u8"list without a parameter (or with a wrong one) gives the downloads running now"},
    {Group::HelpLine, 5,
     u8"START <ID закачки(чек)> - стартовать/(поставить в очередь) закачку(и) с указанным(и) ID "
     u8"(если закачек несколько, то ID указываются через пробел",
     u8"START <download ID(s)> - start (or queue) the download(s) of the given ID(s) (several "
     u8"IDs separated by blanks)"},
    {Group::HelpLine, 6,
     u8"STOP <ID закачки(чек)> - остановить/(убирает из очереди) закачку(и) с указанным(и) ID "
     u8"(если закачек несколько, то ID указываются через пробел)",
     u8"STOP <download ID(s)> - stop (or take out of the queue) the download(s) of the given "
     u8"ID(s) (several IDs separated by blanks)"},
    {Group::HelpLine, 7, u8"STARTALL - запускает все закачки", u8"STARTALL - starts all downloads"},
    {Group::HelpLine, 8, u8"STOPALL - останавливает все закачки",
     u8"STOPALL - stops all downloads"},
    {Group::HelpLine, 9, u8"ADDURL <URL> - добавить Урлу для закачки без старта самой закачки",
     u8"ADDURL <URL> - add a URL to download without starting it"},
    {Group::HelpLine, 10, u8"STARTURL <URL> - добавить Урлу для закачки и сразу ее стартовать",
     u8"STARTURL <URL> - add a URL to download and start it at once"},
    {Group::HelpLine, 11,
     u8"SPEED <параметр>-  изменить скорость где <параметр> может принимать значение:",
     u8"SPEED <parameter>-  change the speed, where <parameter> may be:"},
    {Group::HelpLine, 12,
     u8"     1 - Максимальная  2 - Средняя  3 - Низкая 4 - Автоматическая 5 - Регулируемая",
     u8"     1 - maximum  2 - medium  3 - low 4 - automatic 5 - adjustable"},
    {Group::HelpLine, 13, u8"SHUTDOWN - выключение компьютера",
     u8"SHUTDOWN - switches the computer off"},
    {Group::HelpLine, 14, u8"DISKSPACE - вышлет информацию о свободном пространстве на дисках",
     u8"DISKSPACE - sends the free space of the disks"},
    {Group::HelpLine, 15, u8"PASS=<пароль смены владельца> - сменит владельца бота",
     u8"PASS=<owner-change password> - changes the bot's owner"},
    {Group::HelpLine, 16,
     u8"PacketON,PacketOFF - Включить/выключить пакетный режим отправки сообщений",
     u8"PacketON,PacketOFF - switch the packet mode of sending messages on/off"},
    {Group::HelpLine, 17, u8"HELP - справка", u8"HELP - this help"},

    {Group::ListState, 0, u8"Пауза", u8"Paused"},
    {Group::ListState, 2, u8"Закачано", u8"Downloaded"},
    {Group::ListState, 3, u8"Качается", u8"Downloading"},
    {Group::ListState, 4, u8"Ошибка закачки", u8"Download error"},
    {Group::ListState, 5, u8"Ошибка сервера", u8"Server error"},
    {Group::ListState, 6, u8"В Очереди", u8"Queued"},

    {Group::NoticeState, 0, u8"Поставлено на паузу", u8"Paused"},
    {Group::NoticeState, 2, u8"Закачано", u8"Downloaded"},
    {Group::NoticeState, 3, u8"Закачивается", u8"Downloading"},
    {Group::NoticeState, 4, u8"Ошибка закачки", u8"Download error"},
    {Group::NoticeState, 5, u8"Ошибка сервера", u8"Server error"},
    {Group::NoticeState, 6, u8"Поставлено в очередь", u8"Queued"},

    {Group::Speed, 1, u8"максимальную", u8"maximum"},
    {Group::Speed, 2, u8"среднюю", u8"medium"},
    {Group::Speed, 3, u8"низкую", u8"low"},
    {Group::Speed, 4, u8"автоматическую", u8"automatic"},
    {Group::Speed, 5, u8"регулируемую", u8"adjustable"},
};

// A static empty string, so a failed lookup can still return a reference that outlives the call.
const std::string kEmpty;

// The bytes of a u8 literal are reinterpreted as char without copying, then converted to 8-bit
// text by AnsiText.
std::string Ansi(std::u8string_view utf8) {
  return AnsiText(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

// English maps to column 1, and every other language falls back to the Russian column 0.
std::size_t Index(Language language) { return language == Language::English ? 1 : 0; }

// The table's texts as bytes, row by row: [row][language].
const std::vector<std::array<std::string, 2>>& Converted() {
  // A function-local static, so the conversion runs once, on the first call from any lookup, and
  // later calls share the result.
  static const std::vector<std::array<std::string, 2>> rows = [] {
    std::vector<std::array<std::string, 2>> out;
    out.reserve(std::size(kTable));
    // Row i of the result matches kTable[i], and within it column 0 is Russian and column 1 is
    // English. Find depends on this order to index by table position.
    for (const Row& row : kTable) out.push_back({Ansi(row.russian), Ansi(row.english)});
    return out;
  }();
  return rows;
}

// The row's text, or the empty text when the table has no such row.
const std::string& Find(Group group, int number, Language language) {
  // The first row with a matching group and number wins. For example, ListStateName(3, English)
  // finds the ListState row 3 and returns "Downloading", while NoticeStateName(3, English) reaches
  // a different row with the same text.
  for (std::size_t i = 0; i < std::size(kTable); ++i) {
    if (kTable[i].group == group && kTable[i].number == number)
      return Converted()[i][Index(language)];
  }
  // This covers digits the table lacks, such as list state 1 or speed 0 and 6.
  return kEmpty;
}

std::string BuildHelpText(Language language) {
  std::string text;
  for (int line = 1; line <= kHelpLineCount; ++line) {
    text += Find(Group::HelpLine, line, language);
    // Only the first line, the command summary, is followed by a full CR LF pair.
    if (line == 1) {
      text += "\r\n";
    } else if (line < kHelpLineCount) {
      text += '\r';
    }
  }
  return text;
}

}  // namespace

const std::string& Text(Phrase phrase, Language language) {
  return Find(Group::Phrase, P(phrase), language);
}

const std::string& HelpText(Language language) {
  // Both languages are built together on the first call, through Find and so through Converted.
  // Later calls return the same strings.
  static const std::array<std::string, 2> help = {BuildHelpText(Language::Russian),
                                                  BuildHelpText(Language::English)};
  return help[Index(language)];
}

// `digit` is the host's state digit. Any value outside 0 and 2 to 6 gives the empty text.
const std::string& ListStateName(int digit, Language language) {
  return Find(Group::ListState, digit, language);
}

const std::string& NoticeStateName(int digit, Language language) {
  return Find(Group::NoticeState, digit, language);
}

// Codes 1 to 5 have names. Any other code gives the empty text, so a caller that appends it gets
// nothing after its prefix.
const std::string& SpeedName(int code, Language language) {
  return Find(Group::Speed, code, language);
}

}  // namespace kestrava::texts
