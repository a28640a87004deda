// TICQClient: replies of the ICQ information service, SNAC(15,03): offline
// messages and their deletion request, and the user-information, search,
// SMS and account results.
#include "icq/client/ClientInternal.h"
#include "toolkit/Builders.h"
#include "toolkit/Conversions.h"
#include "toolkit/RefTables.h"

namespace kestrava {

namespace {

// Gregorian rule: 2000 is leap, 1900 is not.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days from 1899-12-30 to y-m-d (proleptic Gregorian).
long DaysSinceEpoch(int y, int m, int d) {
  // Days from civil, shifted so that 1899-12-30 is day 0.
  y -= m <= 2 ? 1 : 0;
  // Floor division by 400 for years below zero, so `yoe` always lies in 0..399.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // Day of a year that starts on 1 March: March gives (153*0+2)/5 = 0, January (after `y` was
  // decremented) gives (153*10+2)/5 = 306, so a leap day falls at the end of the year.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long fromUnixEpoch = era * 146097 + doe - 719468;
  // Worked example for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, so
  // 4*146097 + 135080 - 719468 = 0, and the result is 25569.
  return fromUnixEpoch + 25569;
}

}  // namespace

double OfflineMessageDateTime(int year, int month, int day, int hour, int minute) {
  // Month lengths for a common year; February gains a day through IsLeap.
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Fields that form no valid date or time give the zero date-time; the
  // message itself is still delivered.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59)
    return 0.0;
  // April 31 or 29 February 1900 exceed `last` and give 0.0.
  const int last = kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
  if (day > last) return 0.0;
  // Whole days plus the fraction of a day: 2000-01-01 12:30 gives 36526 + 750/1440, about
  // 36526.5208.
  return static_cast<double>(DaysSinceEpoch(year, month, day)) + (hour * 60.0 + minute) / 1440.0;
}

void TICQClient::HandleMetaReply(FrameReader& r) {
  // Only replies whose first word is 1 are handled; anything else is ignored without a callback.
  if (r.Be16() != 0x0001) return;
  r.Skip(8);
  switch (r.Be16()) {  // the service's little-endian type, read big-endian
    case 0x4100: HandleOfflineMessage(r); break;
    case 0x4200: {  // end of offline messages: ask the server to delete them
      // The sequence is set to 2 before the deletion request is built with it.
      metaSeq_ = 2;
      SendBuilt(BuildDeleteOfflineMessages, uin_, flapSeq_, metaSeq_);
      break;
    }
    case 0xDA07: HandleInfoReply(r); break;
    default: break;
  }
}

void TICQClient::HandleOfflineMessage(FrameReader& r) {
  r.Skip(2);
  // The sender's UIN arrives little-endian and is handed on as a decimal string.
  const std::string uin = std::to_string(r.Le32());
  const int year = static_cast<int>(r.Le16());
  const int month = static_cast<int>(r.Be8());
  const int day = static_cast<int>(r.Be8());
  const int hour = static_cast<int>(r.Be8());
  const int minute = static_cast<int>(r.Be8());
  const std::uint32_t typeWord = r.Le16();
  std::string text = r.Lnts();
  // Checked once after every field is read, so no callback sees a partly read message.
  if (r.overrun) return;  // the text runs past the frame's end
  // Authorization messages are consumed here, before RTF conversion and the empty-text check.
  if (HandleAuthorizationMessage(typeWord, text, uin)) return;
  if (convertToPlaintext_) text = RtfToPlainText(text);
  // A message that is empty, or becomes empty after conversion to plain text, is dropped silently.
  if (text.empty()) return;
  const double when = OfflineMessageDateTime(year, month, day, hour, minute);
  switch (typeWord) {
    case 0x0001:
      if (OnOfflineMsgRecv) OnOfflineMsgRecv(this, when, text, uin);
      break;
    case 0x0004: {
      std::string description, url;
      // URL messages are split into a description and the URL before delivery.
      SplitUrlText(text, description, url);
      if (OnOfflineURLRecv) OnOfflineURLRecv(this, when, description, url, uin);
      break;
    }
    case 0x000D: HandleWebPager(text); break;
    default: break;
  }
}

void TICQClient::HandleInfoReply(FrameReader& r) {
  // The request sequence is read only to move past it.
  r.Le16();  // request sequence
  const std::uint32_t subType = r.Be16();
  // These two subtypes return before the status byte is read and carry no other fields.
  if (subType == 0x0100) {
    if (OnSMSRefused) OnSMSRefused(this);
    return;
  }
  if (subType == 0xA000) {
    if (OnAuthorizationChangedOk) OnAuthorizationChangedOk(this);
    return;
  }
  const std::uint32_t statusByte = r.Be8();
  // Only status 10 counts as success; every other value takes the failure path of its subtype.
  const bool ok = statusByte == 10;
  const std::string noUin;  // these replies carry no UIN of their own
  switch (subType) {
    case 0x0401: {
      if (!ok) {
        // A failed short-info lookup is still reported, with empty strings and a false success
        // flag.
        if (OnUserInfoShort) OnUserInfoShort(this, noUin, "", "", "", "", false, false);
        break;
      }
      std::string nick = r.Lnts(), first = r.Lnts(), last = r.Lnts(), email = r.Lnts();
      // Authorization counts as required for any byte other than 1.
      const bool authRequired = r.Be8() != 1;
      if (r.overrun) break;
      if (OnUserInfoShort)
        OnUserInfoShort(this, noUin, nick, first, last, email, true, authRequired);
      break;
    }
    case 0x6400:
    case 0x7800:
    case 0x8200:
    case 0xAA00: {
      // All four subtypes only report whether the change succeeded, mapped to the info kind it
      // concerns.
      const TInfoType kind = subType == 0x6400   ? INFO_GENERAL
                             : subType == 0x7800 ? INFO_MORE
                             : subType == 0x8200 ? INFO_ABOUT
                                                 : INFO_PASSWORD;
      if (OnInfoChanged) OnInfoChanged(this, kind, ok);
      break;
    }
    case 0x6603: {
      if (!ok) {
        if (OnUserNotFound) OnUserNotFound(this);
        break;
      }
      TUserFoundInfo found;
      found.UIN = std::to_string(r.Le32());
      found.SearchComplete = true;
      if (r.overrun) break;
      if (OnUserFound) OnUserFound(this, found);
      break;
    }
    case 0x9600: {
      if (!ok) break;
      r.Skip(12);
      // A little-endian length, then that many bytes of XML; delivery counts as possible only when
      // the "deliverable" tag is exactly "Yes".
      const std::string xml = r.Bytes(static_cast<std::int32_t>(r.Le16()));
      if (r.overrun) break;
      if (OnSMSAck)
        OnSMSAck(this, TagContent("source", xml), TagContent("network", xml),
                 TagContent("message_id", xml), TagContent("deliverable", xml) == "Yes");
      break;
    }
    case 0xA401:
    case 0xAE01: {
      if (!ok) {
        if (OnUserNotFound) OnUserNotFound(this);
        break;
      }
      r.Skip(2);
      TUserFoundInfo found;
      found.UIN = std::to_string(r.Le32());
      found.NickName = r.Lnts();
      found.FirstName = r.Lnts();
      found.LastName = r.Lnts();
      found.Email = r.Lnts();
      found.Authorize = r.Be8() == 0;
      found.Status = static_cast<std::uint16_t>(r.Le16());
      found.Gender = static_cast<std::uint8_t>(r.Be8());
      found.Age = static_cast<std::uint8_t>(r.Be8());
      // Only 0xAE01 marks the last result; 0xA401 results are reported with SearchComplete false.
      found.SearchComplete = subType == 0xAE01;
      if (r.overrun) break;
      if (OnUserFound) OnUserFound(this, found);
      break;
    }
    case 0xB400:
      if (ok) {
        if (OnUnregisterOk) OnUnregisterOk(this);
        // After a successful unregistration an empty sign-on frame is sent.
        SendBuilt(BuildEmptySignOn, flapSeq_);
      } else if (statusByte == 20) {
        if (OnUnregisterBadPassword) OnUnregisterBadPassword(this);
      }
      break;
    case 0xC800: {
      if (!ok) break;
      TUserGeneralInfo g;
      g.NickName = r.Lnts();
      g.FirstName = r.Lnts();
      g.LastName = r.Lnts();
      g.Email = r.Lnts();
      g.City = r.Lnts();
      g.State = r.Lnts();
      g.Phone = r.Lnts();
      g.Fax = r.Lnts();
      g.Street = r.Lnts();
      g.Cellular = r.Lnts();
      g.Zip = r.Lnts();
      // Numeric codes become names through the reference tables before delivery.
      g.Country = CountryName(static_cast<std::uint16_t>(r.Le16()));
      g.TimeZone = static_cast<std::uint8_t>(r.Be8());
      g.PublishEmail = r.Be8() == 1;
      if (r.overrun) break;
      if (OnUserGeneralInfo) OnUserGeneralInfo(this, noUin, g);
      break;
    }
    case 0xD200: {
      if (!ok) break;
      TUserWorkInfo w;
      w.WCity = r.Lnts();
      w.WState = r.Lnts();
      w.WPhone = r.Lnts();
      w.WFax = r.Lnts();
      w.WAddress = r.Lnts();
      w.WZip = r.Lnts();
      w.WCountry = CountryName(static_cast<std::uint16_t>(r.Le16()));
      w.WCompany = r.Lnts();
      w.WDepartment = r.Lnts();
      w.WPosition = r.Lnts();
      w.WOccupation = OccupationName(static_cast<std::uint16_t>(r.Le16()));
      w.WHomePage = r.Lnts();
      if (r.overrun) break;
      if (OnUserWorkInfo) OnUserWorkInfo(this, noUin, w);
      break;
    }
    case 0xDC00: {
      if (!ok) break;
      TUserInfoMore m;
      m.Age = static_cast<std::uint16_t>(r.Le16());
      m.Gender = static_cast<std::uint8_t>(r.Be8());
      m.HomePage = r.Lnts();
      m.BirthYear = static_cast<std::uint16_t>(r.Le16());
      m.BirthMonth = static_cast<std::uint8_t>(r.Be8());
      m.BirthDay = static_cast<std::uint8_t>(r.Be8());
      m.Lang1 = LanguageName(static_cast<std::uint8_t>(r.Be8()));
      m.Lang2 = LanguageName(static_cast<std::uint8_t>(r.Be8()));
      m.Lang3 = LanguageName(static_cast<std::uint8_t>(r.Be8()));
      if (r.overrun) break;
      if (OnUserInfoMore) OnUserInfoMore(this, noUin, m);
      break;
    }
    case 0xE600: {
      if (!ok) break;
      const std::string about = r.Lnts();
      if (r.overrun) break;
      if (OnUserInfoAbout) OnUserInfoAbout(this, noUin, about);
      break;
    }
    case 0xEB00: {
      if (!ok) break;
      std::vector<std::string> emails;
      // A count byte, then for each entry one skipped byte and a string.
      for (std::uint32_t n = r.Be8(); n > 0; --n) {
        r.Be8();
        emails.push_back(r.Lnts());
      }
      if (r.overrun) break;
      if (OnUserInfoMoreEmails) OnUserInfoMoreEmails(this, noUin, std::move(emails));
      break;
    }
    case 0xF000: {
      if (!ok) break;
      std::vector<std::string> interests;
      for (std::uint32_t n = r.Be8(); n > 0; --n) {
        // The name is read before its text, in stream order, giving entries such as "name=text".
        const std::string name = InterestName(static_cast<std::uint16_t>(r.Le16()));
        interests.push_back(name + "=" + r.Lnts());
      }
      if (r.overrun) break;
      if (OnUserInfoInterests) OnUserInfoInterests(this, noUin, std::move(interests));
      break;
    }
    case 0xFA00: {
      if (!ok) break;
      std::vector<std::string> pasts, affiliations;
      for (int part = 0; part < 2; ++part) {
        std::vector<std::string>& list = part == 0 ? pasts : affiliations;
        // Pasts and affiliations each start with their own count byte.
        for (std::uint32_t n = r.Be8(); n > 0; --n) {
          const std::uint32_t code = r.Le16();
          if (code > 8190) return;  // abandons the whole reply
          const std::string name = part == 0 ? PastName(static_cast<std::uint16_t>(code))
                                             : AffiliationName(static_cast<std::uint16_t>(code));
          list.push_back(name + "=" + r.Lnts());
        }
      }
      if (r.overrun) break;
      if (OnUserInfoBackground)
        OnUserInfoBackground(this, noUin, std::move(pasts), std::move(affiliations));
      break;
    }
    default: break;
  }
}

}  // namespace kestrava
