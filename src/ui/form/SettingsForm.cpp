/*
 * Reads the settings window's values from the INI file: numbers and texts as stored text, switches
 * as booleans that default to off, secrets through ReadSecret, and the reply language as an
 * optional.
 */
#include "ui/form/SettingsForm.h"

namespace kestrava {

SettingsFormValues LoadSettingsForm(const SettingsStore& store) {
  const ProfileFile& ini = store.Profile();
  SettingsFormValues v;
  // The UIN is read as text, so the edit shows whatever the file holds, digits or not.
  v.uin = ini.ReadString(ini::kSectionIcq, ini::kUIN, kWindowDefaultUIN);
  v.pass = store.ReadSecret(ini::kSectionIcq, ini::kPass, SecretKind::IcqPassword);
  v.ownerUin = ini.ReadString(ini::kSectionControl, ini::kUINAnsv, kWindowDefaultOwner);
  v.ownerChange = ini.ReadBool(ini::kSectionControl, ini::kOwnerChange, false);
  v.passChange =
      store.ReadSecret(ini::kSectionControl, ini::kPassChange, SecretKind::OwnerChangePassword);
  v.messStatDown = ini.ReadBool(ini::kSectionMessages, ini::kMessStatDown, false);
  v.botOnline = ini.ReadBool(ini::kSectionMessages, ini::kBotOnline, false);
  v.messChangeUin = ini.ReadBool(ini::kSectionMessages, ini::kMessChangeUIN, false);
  v.logFile = ini.ReadBool(ini::kSectionMessages, ini::kToLogFile, false);
  v.usePacketMetod = ini.ReadBool(ini::kSectionMessages, ini::kUsePacketMetod, false);
  // StoredReplyLanguage is a separate function, so a caller can check the stored language without
  // loading the whole form.
  v.replyLanguage = StoredReplyLanguage(store);
  return v;
}

std::optional<Language> StoredReplyLanguage(const SettingsStore& store) {
  return ReplyLanguageFromKey(
      store.Profile().ReadString(ini::kSectionMessages, ini::kReplyLanguage, ""));
}

}  // namespace kestrava
