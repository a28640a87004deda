/*
 * Maps the host's language name and a stored "ReplyLanguage" value to a Language, and a Language
 * back to the text stored for it.
 */
#include "settings/Language.h"

namespace kestrava {

namespace {

// Only `a` is lowered, so `b` must already be lowercase; "RU", "Ru" and "ru" all match "ru".
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (c != b[i]) return false;
  }
  return true;
}

}  // namespace

// The comparison is exact, so "Russian" with a capital letter gets English.
Language LanguageForHost(std::string_view hostLanguageName) {
  // A host without a name for its language is one in Russian.
  if (hostLanguageName.empty() || hostLanguageName == "russian" ||
      hostLanguageName == "ukrainian" || hostLanguageName == "belarusian") {
    return Language::Russian;
  }
  return Language::English;
}

std::optional<Language> ReplyLanguageFromKey(std::string_view value) {
  if (EqualIgnoringAsciiCase(value, "ru")) return Language::Russian;
  if (EqualIgnoringAsciiCase(value, "en")) return Language::English;
  return std::nullopt;
}

// Any value other than English gives "ru", so ReplyLanguageFromKey(ReplyLanguageKey(x)) returns x
// for both languages.
std::string_view ReplyLanguageKey(Language language) {
  return language == Language::English ? "en" : "ru";
}

}  // namespace kestrava
