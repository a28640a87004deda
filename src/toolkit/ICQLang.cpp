// The 25 error texts in five languages and their lookup routines.
//
// The texts are written here in UTF-8 and turned into their language's code
// page once, on first use (thread-safe function-local statics), so the bytes
// handed out are the 8-bit texts the components report.
#include "toolkit/ICQLang.h"

#include <array>
#include <string_view>

#include "platform/CodePage.h"

namespace kestrava {
namespace {

// Every TextArray must hold exactly this many texts. Too many initialisers fail to compile, but
// too few compile silently and leave the missing entries as empty views. Numbers 1..25 map to
// indices 0..24.
constexpr int kMessageCount = 25;
using TextArray = std::array<std::string_view, kMessageCount>;
using EncodedTexts = std::array<std::string, kMessageCount>;

// English.
// clang-format off
constexpr TextArray kEnglish = {
    "Length of incoming packet exceeds maximum supported by protocol",  // 1
    "Could not initialize connection through HTTP proxy, please retry",  // 2
    "Received malformed packet",  // 3
    "Could not add user for sending/receiving files",  // 4
    "Received malformed login packet",  // 5
    "Bad password",  // 6
    "Too often logins",  // 7
    "Cannot establish direct connection because remote client uses unknown proxy type",  // 8
    "Connection timed out",  // 9
    "Could not send data",  // 10
    "Could not resolve host",  // 11
    "Could not connect",  // 12
    "Could not receive data",  // 13
    "Could not create stream socket",  // 14
    "SOCKS4 server cannot connect to remote server",  // 15
    "Auth methods are not supported by SOCKS5 server",  // 16
    "SOCKS5 server cannot authenticate",  // 17
    "SOCKS5 server cannot connect to remote server",  // 18
    "Http proxy returned invalid status: ",  // 19
    "Http proxy buffer overflow",  // 20
    "Could not accept incoming client",  // 21
    "Could not bind server",  // 22
    "Could not listen incoming connections",  // 23
    "Could not open database files",  // 24
    "Dat version not supported",  // 25
};

// Russian, converted to Windows-1251.
constexpr TextArray kRussian = {
    "Размер входящего пакета превышает максимально допустимое значение",  // 1
    "Невозможно инициализировать подключение через HTTP прокси, пожалуйста повторите",  // 2
    "Получен неверно сформированный сетевой пакет",  // 3
    "Невозможно добавить пользователя для посылки/приема файлов",  // 4
    "Получен неверно сформированный login пакет",  // 5
    "Неверный пароль",  // 6
    "Вход в сеть ICQ происходит слишком часто, подождите 10 минут",  // 7
    "Невозможно установить прямое подключение, т.к. тип прокси пользователя неизвестен",  // 8
    "Время подключения истекло",  // 9
    "Невозможно отослать информацию",  // 10
    "Невозможно получить IP хоста",  // 11
    "Невозможно подключиться",  // 12
    "Невозможно получить информацию",  // 13
    "Невозможно создать сокет",  // 14
    "SOCKS4 прокси не может соединиться с удаленным сервером",  // 15
    "На SOCKS5 прокси сервере не найдены подходящие методы аторизации",  // 16
    "SOCKS5 прокси не может авторизовать пользователя",  // 17
    "SOCKS5 прокси не может соединиться с удаленным сервером",  // 18
    "HTTP прокси вернула неверный статус: ",  // 19
    "Переполнение буффера HTTP",  // 20
    "Невозможно выполнить функцию Accept",  // 21
    "Невозможно запустить сервер",  // 22
    "Невозможно установить сокет в статус ожидания соединений",  // 23
    "Невозможно открыть базу данных",  // 24
    "Версия базы данных не поддерживается",  // 25
};

// Hungarian, converted to Windows-1250.
constexpr TextArray kHungarian = {
    "A bejövő csomag hossza túllépi a protokoll által megengedettet",  // 1
    "Nem tudok csatlakozni HTTP proxy-n keresztül. Kérem, próbálkozzon újra",  // 2
    "Deformált csomag érkezett",  // 3
    "Nem tudok felhasználót hozzáadni fájlok küldéséhez/fogadásához",  // 4
    "Deformált bejelentkezési csomag érkezett",  // 5
    "Hibás jelszó",  // 6
    "Túl gyakori bejelentkezések",  // 7
    "Nem tudok közvetlen kapcsolatot létesíteni, mert a távoli felhasználó ismeretlen proxyt használ",  // 8
    "Időtúllépési hiba, kapcsolódás közben",  // 9
    "Nem tudok adatokat küldeni",  // 10
    "Nem találom a kiszolgálót",  // 11
    "Csatlakozási hiba",  // 12
    "Nincs vett adat",  // 13
    "A Socket létrehozása sikertelen",  // 14
    "A SOCKS4 kiszolgáló nem tud csatlakozni a távoli kiszolgálóhoz",  // 15
    "A hitelesítési eljárást nem támogatja a SOCKS5 kiszolgáló",  // 16
    "A SOCKS5 kiszolgáló nem tud hitelesíteni",  // 17
    "A SOCKS5 kiszolgáló nem tud csatlakozni a távoli kiszolgálóhoz",  // 18
    "A Http proxy a következő érvénytelen állapotjelzést adta vissza: ",  // 19
    "A Http proxy puffere túlcsordult",  // 20
    "Nem tudom elfogadni a beérkező klienst",  // 21
    "Nem tudok csatlakozni a szerverhez",  // 22
    "Nem észlelek beérkező csatlakozásokat",  // 23
    "Az adatbázis fájlokat nem lehet megnyitni",  // 24
    "Érvénytelen Dat verzió",  // 25
};

// Norwegian, converted to Windows-1252.
constexpr TextArray kNorwegian = {
    "Størrelsen på en innkommende datapakke overskrider maksimum størrelse støttet av protokollen",  // 1
    "Kunne ikke initialisere en tilkobling via HTTP proxy, vennligst prøv igjen",  // 2
    "Mottok en ødelagt datapakke",  // 3
    "Kunne ikke invitere brukeren til å sende/motta filer",  // 4
    "Mottok en ødelagt innloggingspakke",  // 5
    "Feil passord",  // 6
    "Du har logget inn for ofte",  // 7
    "Kunne ikke opprette direkte tilkobling, fordi mottakeren bruker en ukjent proxy type",  // 8
    "Det oppstod et tidsavbrudd",  // 9
    "Kunne ikke sende data",  // 10
    "Kunne ikke finne serveren",  // 11
    "Kunne ikke koble til serveren",  // 12
    "Kunne ikke motta data",  // 13
    "Kunne ikke opprette en stream socket",  // 14
    "SOCKS4 proxyen kunne ikke koble til serveren",  // 15
    "Autentiseringsmetodene er ikke støttet av SOCKS5 serveren",  // 16
    "SOCKS5 proxyen kunne ikke autentisere deg",  // 17
    "SOCKS5 proxyen kunne ikke koble til serveren",  // 18
    "Http proxy returnerte ugyldig statuskode: ",  // 19
    "Http proxy buffer overflow",  // 20
    "Kunne ikke akseptere innkomende klient",  // 21
    "Kan ikke binde server",  // 22
    "Kan ikke vente på innkommende tilkoblinger",  // 23
    "Kan ikke åpne databasefiler",  // 24
    "Dat versjonen er ikke støttet",  // 25
};

// German, converted to Windows-1252.
constexpr TextArray kGerman = {
    "Die Länge der eingehenden Packete überschreitet das maximum des Protokolls",  // 1
    "Verbindung konnte nicht über den Proxy hergestellt werden, bitte nochmal versuchen",  // 2
    "Defekte Packete empfangen",  // 3
    "User konnte nicht zum senden/empfangen von Datein hinzugefügt werden",  // 4
    "Defektes Login-Packet empfangen",  // 5
    "Falsches Passwort",  // 6
    "Zu oft eingeloggt",  // 7
    "Direktverbinndung konnte nicht hergestellt werden, Remote Klient verwendet einen unbekannten Proxy",  // 8
    "Verbindungs Time-Out",  // 9
    "Daten konnten nicht gesendet werden",  // 10
    "Host konnte nicht aufgelöst werden",  // 11
    "Verbindung konnte nicht hergestellt werden",  // 12
    "Daten konnten nicht empfangen werden",  // 13
    "Stream Socket konnte nicht erstellt werden",  // 14
    "SOCKS4 Server konnte sich nicht zum Remote Rerver verbinden",  // 15
    "Anmeldemethode wird nicht vom SOCKS5 Server unterstüzt",  // 16
    "Konnte nicht am SOCKS5 Server anmelden",  // 17
    "SOCKS5 Server konnte keine Verbindung zum Remote Server herstellen",  // 18
    "Http Proxy gab einen fehlerhaften Status zurück: ",  // 19
    "Http Proxy Puffer überlauf",  // 20
    "Eingehender Client konnte nicht akzeptiert werden",  // 21
    "Konnte nicht zum Server verbinden",  // 22
    "Konnte keine eingehenden Verbinungen festellen",  // 23
    "Konnte Datenbank nicht öffnen",  // 24
    "Datenbankversion nicht unterstüzt",  // 25
};
// clang-format on

bool IsMessageNumber(int number) { return number >= 1 && number <= kMessageCount; }

// Converts each text to the given code page with AnsiText, index for index, so encoded[i] stays
// the text of message i + 1 in every language.
EncodedTexts Encode(const TextArray& utf8, CodePage cp) {
  EncodedTexts encoded;
  // utf8.size() is kMessageCount, so this loop fills every slot of the result.
  for (std::size_t i = 0; i < utf8.size(); ++i) encoded[i] = AnsiText(utf8[i], cp);
  return encoded;
}

// English is plain ASCII and the fallback of every other language: numbers
// outside 1..25 give an empty text.
void LookupEnglish(int number, std::string& text) {
  // The range check comes before the subtraction, so the index is always 0..24. For example,
  // number 6 reads kEnglish[5] and number 25 reads kEnglish[24].
  if (IsMessageNumber(number)) {
    text.assign(kEnglish[static_cast<std::size_t>(number - 1)]);
  } else {
    // Clearing matters because callers may pass a string that still holds an earlier text; an
    // out-of-range number must not leave it behind.
    text.clear();
  }
}

// Shared by the four non-English languages: an in-range number copies its already-encoded text.
void LookupEncoded(const EncodedTexts& texts, int number, std::string& text) {
  if (IsMessageNumber(number)) {
    text = texts[static_cast<std::size_t>(number - 1)];
  } else {
    // LookupEnglish clears the text for any number outside 1..25, so this fallback gives an empty
    // text, never an English one.
    LookupEnglish(number, text);
  }
}

void LookupRussian(int number, std::string& text) {
  // Converted on the first lookup in Russian rather than at program start, so a language that is
  // never asked for is never converted. Each later call only copies one string out of this table.
  static const EncodedTexts texts = Encode(kRussian, CodePage::Win1251);
  LookupEncoded(texts, number, text);
}

void LookupHungarian(int number, std::string& text) {
  // Hungarian needs Windows-1250; reusing the 1252 table here would change its accented letters.
  static const EncodedTexts texts = Encode(kHungarian, CodePage::Win1250);
  LookupEncoded(texts, number, text);
}

void LookupNorwegian(int number, std::string& text) {
  // Norwegian and German share Windows-1252, yet each language keeps its own static table, filled
  // on its own first lookup.
  static const EncodedTexts texts = Encode(kNorwegian, CodePage::Win1252);
  LookupEncoded(texts, number, text);
}

void LookupGerman(int number, std::string& text) {
  // Same pattern as the other languages: one conversion, then a copy per call.
  static const EncodedTexts texts = Encode(kGerman, CodePage::Win1252);
  LookupEncoded(texts, number, text);
}

}  // namespace

// clang-format off
const TErrorTextRow ErrorTextTable[5] = {
    {LANG_EN, &LookupEnglish},
    {LANG_RU, &LookupRussian},
    {LANG_HU, &LookupHungarian},
    {LANG_NO, &LookupNorwegian},
    {LANG_DE, &LookupGerman},
};
// clang-format on

std::string ErrorText(TICQLangType lang, int number) {
  // Rows are chosen by position, not by their language field, which relies on ErrorTextTable
  // listing languages in TICQLangType order 0..4. A value cast in from outside the enum, such as
  // 7, picks row 0 and so English.
  const std::size_t row = lang <= LANG_DE ? static_cast<std::size_t>(lang) : std::size_t{0};
  std::string text;
  // The text starts empty and the lookup either fills it or clears it, so the returned string is
  // empty for numbers outside 1..25 in every language.
  ErrorTextTable[row].lookup(number, text);
  return text;
}

}  // namespace kestrava
