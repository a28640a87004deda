// Directory reference tables: the numbers the ICQ user directory uses for
// country, spoken language, occupation, interests, past background and
// affiliations, turned into their English names. Constant data built into
// the program.
//
// Every lookup gives an empty text for a code without a row.
//
// Thread: any; the tables are constant.
#pragma once

#include <cstdint>
#include <string>

namespace kestrava {

// Countries: international dialling codes 1..9999 (9999 "Unknown").
std::string CountryName(std::uint16_t code);
// Spoken languages: 1..72 and 255 ("Unknown").
std::string LanguageName(std::uint8_t code);
// Occupations: 1..17.
std::string OccupationName(std::uint16_t code);
// Interests: 100..150.
std::string InterestName(std::uint16_t code);
// Past background: 300..306 and 399 ("Other").
std::string PastName(std::uint16_t code);
// Affiliations: 200..218 and 299 ("Other").
std::string AffiliationName(std::uint16_t code);

}  // namespace kestrava
