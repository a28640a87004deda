// The six directory tables (country, language, occupation, interest, past
// background, affiliation codes to English names) and their lookups.
//
// The keyed tables are sorted by code, each code once, and searched by
// binary search; occupations and interests are dense ranges indexed directly.
#include "toolkit/RefTables.h"

#include <algorithm>
#include <array>
#include <span>

namespace kestrava {
namespace {

// One row of a keyed table. The names are string literals with static storage, so the views never
// dangle. Each lookup copies the name into a std::string, and the caller owns that copy.
struct CodeName {
  // The sort key that binary search relies on. It is 16-bit because country codes reach 9999.
  std::uint16_t code;
  std::string_view name;
};

// International dialling codes, a few four-digit territory codes, 9999.
// clang-format off
constexpr CodeName kCountries[] = {
    {1, "USA"}, {7, "Russia"}, {20, "Egypt"}, {27, "South Africa"}, {30, "Greece"},
    {31, "Netherlands"}, {32, "Belgium"}, {33, "France"}, {34, "Spain"}, {36, "Hungary"},
    {39, "Italy"}, {40, "Romania"}, {41, "Switzerland"}, {42, "Czech Republic"}, {43, "Austria"},
    {44, "United Kingdom"}, {45, "Denmark"}, {46, "Sweden"}, {47, "Norway"}, {48, "Poland"},
    {49, "Germany"}, {51, "Peru"}, {52, "Mexico"}, {53, "Cuba"}, {54, "Argentina"}, {55, "Brazil"},
    {56, "Chile"}, {57, "Colombia"}, {58, "Venezuela"}, {60, "Malaysia"}, {61, "Australia"},
    {62, "Indonesia"}, {63, "Philippines"}, {64, "New Zealand"}, {65, "Singapore"},
    {66, "Thailand"}, {81, "Japan"}, {82, "Korea (Republic of)"}, {84, "Vietnam"}, {86, "China"},
    {90, "Turkey"}, {91, "India"}, {92, "Pakistan"}, {93, "Afghanistan"}, {94, "Sri Lanka"},
    {95, "Myanmar"}, {98, "Iran"}, {101, "Anguilla"}, {102, "Antigua"}, {103, "Bahamas"},
    {104, "Barbados"}, {105, "Bermuda"}, {106, "British Virgin Islands"}, {107, "Canada"},
    {108, "Cayman Islands"}, {109, "Dominica"}, {110, "Dominican Republic"}, {111, "Grenada"},
    {112, "Jamaica"}, {113, "Montserrat"}, {114, "Nevis"}, {115, "St. Kitts"},
    {116, "St. Vincent and the Grenadines"}, {117, "Trinidad and Tobago"},
    {118, "Turks and Caicos Islands"}, {120, "Barbuda"}, {121, "Puerto Rico"}, {122, "Saint Lucia"},
    {123, "United States Virgin Islands"}, {212, "Morocco"}, {213, "Algeria"}, {216, "Tunisia"},
    {218, "Libya"}, {220, "Gambia"}, {221, "Senegal Republic"}, {222, "Mauritania"}, {223, "Mali"},
    {224, "Guinea"}, {225, "Ivory Coast"}, {226, "Burkina Faso"}, {227, "Niger"}, {228, "Togo"},
    {229, "Benin"}, {230, "Mauritius"}, {231, "Liberia"}, {232, "Sierra Leone"}, {233, "Ghana"},
    {234, "Nigeria"}, {235, "Chad"}, {236, "Central African Republic"}, {237, "Cameroon"},
    {238, "Cape Verde Islands"}, {239, "Sao Tome and Principe"}, {240, "Equatorial Guinea"},
    {241, "Gabon"}, {242, "Congo"}, {243, "Dem. Rep. of the Congo"}, {244, "Angola"},
    {245, "Guinea-Bissau"}, {246, "Diego Garcia"}, {247, "Ascension Island"},
    {248, "Seychelle Islands"}, {249, "Sudan"}, {250, "Rwanda"}, {251, "Ethiopia"},
    {252, "Somalia"}, {253, "Djibouti"}, {254, "Kenya"}, {255, "Tanzania"}, {256, "Uganda"},
    {257, "Burundi"}, {258, "Mozambique"}, {260, "Zambia"}, {261, "Madagascar"},
    {262, "Reunion Island"}, {263, "Zimbabwe"}, {264, "Namibia"}, {265, "Malawi"}, {266, "Lesotho"},
    {267, "Botswana"}, {268, "Swaziland"}, {269, "Mayotte Island"}, {290, "St. Helena"},
    {291, "Eritrea"}, {297, "Aruba"}, {298, "Faeroe Islands"}, {299, "Greenland"},
    {350, "Gibraltar"}, {351, "Portugal"}, {352, "Luxembourg"}, {353, "Ireland"}, {354, "Iceland"},
    {355, "Albania"}, {356, "Malta"}, {357, "Cyprus"}, {358, "Finland"}, {359, "Bulgaria"},
    {370, "Lithuania"}, {371, "Latvia"}, {372, "Estonia"}, {373, "Moldova"}, {374, "Armenia"},
    {375, "Belarus"}, {376, "Andorra"}, {377, "Monaco"}, {378, "San Marino"}, {379, "Vatican City"},
    {380, "Ukraine"}, {381, "Yugoslavia"}, {385, "Croatia"}, {386, "Slovenia"},
    {387, "Bosnia and Herzegovina"}, {389, "F.Y.R.O.M. (Former Yugoslav Republic of Macedonia)"},
    {500, "Falkland Islands"}, {501, "Belize"}, {502, "Guatemala"}, {503, "El Salvador"},
    {504, "Honduras"}, {505, "Nicaragua"}, {506, "Costa Rica"}, {507, "Panama"},
    {508, "St. Pierre and Miquelon"}, {509, "Haiti"}, {590, "Guadeloupe"}, {591, "Bolivia"},
    {592, "Guyana"}, {593, "Ecuador"}, {594, "French Guiana"}, {595, "Paraguay"},
    {596, "Martinique"}, {597, "Suriname"}, {598, "Uruguay"}, {599, "Netherlands Antilles"},
    {670, "Saipan Island"}, {671, "Guam"}, {672, "Christmas Island"}, {673, "Brunei"},
    {674, "Nauru"}, {675, "Papua New Guinea"}, {676, "Tonga"}, {677, "Solomon Islands"},
    {678, "Vanuatu"}, {679, "Fiji Islands"}, {680, "Palau"}, {681, "Wallis and Futuna Islands"},
    {682, "Cook Islands"}, {683, "Niue"}, {684, "American Samoa"}, {685, "Western Samoa"},
    {686, "Kiribati Republic"}, {687, "New Caledonia"}, {688, "Tuvalu"}, {689, "French Polynesia"},
    {690, "Tokelau"}, {691, "Micronesia, Federated States of"}, {692, "Marshall Islands"},
    {705, "Kazakhstan"}, {706, "Kyrgyz Republic"}, {708, "Tajikistan"}, {709, "Turkmenistan"},
    {711, "Uzbekistan"}, {800, "International Freephone Service"}, {850, "Korea (North)"},
    {852, "Hong Kong"}, {853, "Macau"}, {855, "Cambodia"}, {856, "Laos"}, {870, "INMARSAT"},
    {871, "INMARSAT (Atlantic-East)"}, {872, "INMARSAT (Pacific)"}, {873, "INMARSAT (Indian)"},
    {874, "INMARSAT (Atlantic-West)"}, {880, "Bangladesh"}, {886, "Taiwan, Republic of China"},
    {960, "Maldives"}, {961, "Lebanon"}, {962, "Jordan"}, {963, "Syria"}, {964, "Iraq"},
    {965, "Kuwait"}, {966, "Saudi Arabia"}, {967, "Yemen"}, {968, "Oman"},
    {971, "United Arab Emirates"}, {972, "Israel"}, {973, "Bahrain"}, {974, "Qatar"},
    {975, "Bhutan"}, {976, "Mongolia"}, {977, "Nepal"}, {994, "Azerbaijan"}, {995, "Georgia"},
    {2691, "Comoros"}, {4101, "Liechtenstein"}, {4201, "Slovak Republic"}, {5399, "Guantanamo Bay"},
    {5901, "French Antilles"}, {6101, "Cocos-Keeling Islands"}, {6701, "Rota Island"},
    {6702, "Tinian Island"}, {6721, "Australian Antarctic Territory"}, {6722, "Norfolk Island"},
    {9999, "Unknown"},
};

// Codes 1 to 72 run without a gap, then 255 for "Unknown". Because of that gap the table is keyed
// rather than indexed. LanguageName(73) lands on the 255 row, finds a different code and returns
// an empty string.
constexpr CodeName kLanguages[] = {
    {1, "Arabic"}, {2, "Bhojpuri"}, {3, "Bulgarian"}, {4, "Burmese"}, {5, "Cantonese"},
    {6, "Catalan"}, {7, "Chinese"}, {8, "Croatian"}, {9, "Czech"}, {10, "Danish"}, {11, "Dutch"},
    {12, "English"}, {13, "Esperanto"}, {14, "Estonian"}, {15, "Farci"}, {16, "Finnish"},
    {17, "French"}, {18, "Gaelic"}, {19, "German"}, {20, "Greek"}, {21, "Hebrew"}, {22, "Hindi"},
    {23, "Hungarian"}, {24, "Icelandic"}, {25, "Indonesian"}, {26, "Italian"}, {27, "Japanese"},
    {28, "Khmer"}, {29, "Korean"}, {30, "Lao"}, {31, "Latvian"}, {32, "Lithuanian"}, {33, "Malay"},
    {34, "Norwegian"}, {35, "Polish"}, {36, "Portuguese"}, {37, "Romanian"}, {38, "Russian"},
    {39, "Serbo-Croatian"}, {40, "Slovak"}, {41, "Slovenian"}, {42, "Somali"}, {43, "Spanish"},
    {44, "Swahili"}, {45, "Swedish"}, {46, "Tagalog"}, {47, "Tatar"}, {48, "Thai"}, {49, "Turkish"},
    {50, "Ukrainian"}, {51, "Urdu"}, {52, "Vietnamese"}, {53, "Yiddish"}, {54, "Yoruba"},
    {55, "Afrikaans"}, {56, "Bosnian"}, {57, "Persian"}, {58, "Albanian"}, {59, "Armenian"},
    {60, "Punjabi"}, {61, "Chamorro"}, {62, "Mongolian"}, {63, "Mandarin"}, {64, "Taiwanese"},
    {65, "Macedonian"}, {66, "Sindhi"}, {67, "Welsh"}, {68, "Azerbaijani"}, {69, "Kurdish"},
    {70, "Gujarati"}, {71, "Tamil"}, {72, "Belorussian"}, {255, "Unknown"},
};

// Code n is entry n - 1.
constexpr std::string_view kOccupations[] = {
    "Academic", "Administrative", "Art/Entertainment", "College Student", "Computers",
    "Community & Social", "Education", "Engineering", "Financial Services", "Government",
    "High School Student", "Home", "ICQ - Providing Help", "Law", "Managerial", "Manufacturing",
    "Medical/Health",
};

// Code n is entry n - 100.
constexpr std::uint16_t kFirstInterest = 100;
// Position matters: inserting a name in the middle shifts the code of every later name. With 51
// entries the valid codes are 100 to 150, and code 113 is index 13, "Music".
constexpr std::string_view kInterests[] = {
    "Art", "Cars", "Celebrity Fans", "Collections", "Computers", "Culture & Literature", "Fitness",
    "Games", "Hobbies", "ICQ - Providing Help", "Internet", "Lifestyle", "Movies/TV", "Music",
    "Outdoor Activities", "Parenting", "Pets/Animals", "Religion", "Science/Technology", "Skills",
    "Sports", "Web Design", "Nature and Environment", "News & Media", "Government",
    "Business & Economy", "Mystics", "Travel", "Astronomy", "Space", "Clothing", "Parties", "Women",
    "Social science", "60's", "70's", "80's", "50's", "Finance and corporate", "Entertainment",
    "Consumer electronics", "Retail stores", "Health and beauty", "Media", "Household products",
    "Mail order catalog", "Business services", "Audio and visual", "Sporting and athletic",
    "Publishing", "Home automation",
};

// Codes 300 to 306 and then 399, so PastName(350) lands on the 399 row, finds a different code and
// yields an empty string.
constexpr CodeName kPasts[] = {
    {300, "Elementary School"}, {301, "High School"}, {302, "College"}, {303, "University"},
    {304, "Military"}, {305, "Past Work Place"}, {306, "Past Organization"}, {399, "Other"},
};

// Codes 200 to 218 and then 299 for "Other". Codes between those two give an empty string.
constexpr CodeName kAffiliations[] = {
    {200, "Alumni Org."}, {201, "Charity Org."}, {202, "Club/Social Org."}, {203, "Community Org."},
    {204, "Cultural Org."}, {205, "Fan Clubs"}, {206, "Fraternity/Sorority"},
    {207, "Hobbyists Org."}, {208, "International Org."}, {209, "Nature and Environment Org."},
    {210, "Professional Org."}, {211, "Scientific/Technical Org."}, {212, "Self Improvement Group"},
    {213, "Spiritual/Religious Org."}, {214, "Sports Org."}, {215, "Support Org."},
    {216, "Trade and Business Org."}, {217, "Union"}, {218, "Volunteer Org."}, {299, "Other"},
};
// clang-format on

constexpr bool IsSortedUnique(std::span<const CodeName> rows) {
  // Compares each neighbouring pair, so an empty or one-row span counts as sorted.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    // Using >= rejects duplicates as well as rows out of order. A duplicate code would make
    // lower_bound find only the first of them.
    if (rows[i - 1].code >= rows[i].code) return false;
  }
  return true;
}
// An edit that breaks the order now fails the build. Otherwise binary search would quietly miss
// codes. The occupation and interest tables are not checked here because lookups index them by
// position.
static_assert(IsSortedUnique(kCountries) && IsSortedUnique(kLanguages) && IsSortedUnique(kPasts) &&
              IsSortedUnique(kAffiliations));
// Pins every table size, so adding or removing a row also means changing the count here. These
// counts fix the valid ranges: occupations 1 to 17, interests 100 to 150.
static_assert(std::size(kCountries) == 243 && std::size(kLanguages) == 73 &&
              std::size(kOccupations) == 17 && std::size(kInterests) == 51 &&
              std::size(kPasts) == 8 && std::size(kAffiliations) == 20);

// No row has an empty name, so an empty result always means the code is not in the table.
std::string FindByCode(std::span<const CodeName> rows, std::uint16_t code) {
  // The comparator takes the row first and the sought code second, and lower_bound returns the
  // first row whose code is not below the sought one. For kPasts, 305 gives the row {305, "Past
  // Work Place"} and 307 gives {399, "Other"}.
  const auto it =
      std::lower_bound(rows.begin(), rows.end(), code,
                       [](const CodeName& row, std::uint16_t c) { return row.code < c; });
  // end() comes back for a code above the last row (country 10000). A code mismatch comes back for
  // a code that falls in a gap (country 2, which lands on 7).
  if (it == rows.end() || it->code != code) return {};
  return std::string(it->name);
}

// The index is zero-based. Each caller has already shifted its code down to a position and guarded
// against underflow.
std::string FindByIndex(std::span<const std::string_view> names, std::size_t index) {
  // Rejects positions past the end, which covers codes above each dense range.
  if (index >= names.size()) return {};
  return std::string(names[index]);
}

}  // namespace

// Code 44 gives "United Kingdom". Code 9999 is a real row and gives "Unknown", not an empty
// string. Code 0 lands on the row for 1 and gives an empty string.
std::string CountryName(std::uint16_t code) { return FindByCode(kCountries, code); }

// The 8-bit code widens to 16 bits for the search, and 255 is the highest code it can ask for.
std::string LanguageName(std::uint8_t code) { return FindByCode(kLanguages, code); }

std::string OccupationName(std::uint16_t code) {
  // Code 0 has no entry. Without this guard, 0 - 1 in size_t would wrap to the largest value,
  // which FindByIndex would also reject.
  if (code == 0) return {};
  // Code 1 gives index 0, "Academic". Code 17 gives "Medical/Health". Code 18 gives index 17,
  // which is past the end, so the result is empty.
  return FindByIndex(kOccupations, code - std::size_t{1});
}

std::string InterestName(std::uint16_t code) {
  // Codes below 100 are rejected before the subtraction, so the size_t difference below never
  // wraps.
  if (code < kFirstInterest) return {};
  // Code 100 gives "Art", 150 gives index 50, "Home automation", and 151 gives index 51, which is
  // past the end, so the result is empty.
  return FindByIndex(kInterests, std::size_t{code} - kFirstInterest);
}

// For example, 303 gives "University" and 399 gives "Other".
std::string PastName(std::uint16_t code) { return FindByCode(kPasts, code); }

// For example, 217 gives "Union" and 219 falls in the gap before 299, so the result is empty.
std::string AffiliationName(std::uint16_t code) { return FindByCode(kAffiliations, code); }

}  // namespace kestrava
