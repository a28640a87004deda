// Directory reference tables: lookups at the edges of every table, and each
// whole table (every code that has a name) against a digest of its rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "toolkit/RefTables.h"
#include "toolkit/text_digest.h"

namespace kestrava {
namespace {

using Lookup = std::string (*)(std::uint16_t);

// LanguageName takes a byte, and this wrapper gives it the common Lookup shape. The cast keeps
// only the low 8 bits, which is why this table's codeLimit is 0x100.
std::string LanguageByWord(std::uint16_t code) {
  return LanguageName(static_cast<std::uint8_t>(code));
}

// Gives the label, the lookup, how many codes to try, and the digest of the rows the table must
// yield.
struct TableInfo {
  const char* name;
  Lookup lookup;
  std::uint32_t codeLimit;  // codes 0..codeLimit-1 exist for the lookup
  std::uint64_t digest;     // of "code=name\n" over the rows in code order
};

const TableInfo kTables[] = {
    {"countries", &CountryName, 0x10000, 0xEA9ED3BCB66BDAE0u},
    {"languages", &LanguageByWord, 0x100, 0x5715084369C7B13Cu},
    {"occupations", &OccupationName, 0x10000, 0x869D2CB078B9638Bu},
    {"interests", &InterestName, 0x10000, 0x21D1045A5761876Au},
    {"past background", &PastName, 0x10000, 0x2D49E64AE30AD6A9u},
    {"affiliations", &AffiliationName, 0x10000, 0xADFC34BB2B744428u},
};

TEST(RefTables, EveryTableHoldsExactlyItsRows) {
  for (const TableInfo& table : kTables) {
    std::string rows;
    // Every code below the limit is tried. An empty name counts as no row, so the digest covers
    // exactly the named codes in order, and a name added, removed or renamed changes it.
    for (std::uint32_t code = 0; code < table.codeLimit; ++code) {
      const std::string name = table.lookup(static_cast<std::uint16_t>(code));
      if (!name.empty()) rows += std::to_string(code) + "=" + name + "\n";
    }
    // On failure the rows are printed in full, so a changed table can be read off directly.
    EXPECT_EQ(testing::Fnv1a64(rows), table.digest) << table.name << ":\n" << rows;
  }
}

struct EdgeCase {
  Lookup lookup;
  std::uint16_t code;
  const char* name;
};

TEST(RefTables, LookupsAtTheEdges) {
  // The cases pick each table's first and last named code and the unnamed codes beside them, plus
  // separate entries such as 9999 and 399 that stand past a gap of unnamed codes.
  const EdgeCase cases[] = {
      {&CountryName, 0, ""},
      {&CountryName, 1, "USA"},
      {&CountryName, 7, "Russia"},
      {&CountryName, 8, ""},
      {&CountryName, 389, "F.Y.R.O.M. (Former Yugoslav Republic of Macedonia)"},
      {&CountryName, 6722, "Norfolk Island"},
      {&CountryName, 9998, ""},
      {&CountryName, 9999, "Unknown"},
      {&CountryName, 0xFFFF, ""},
      {&LanguageByWord, 0, ""},
      {&LanguageByWord, 1, "Arabic"},
      {&LanguageByWord, 72, "Belorussian"},
      {&LanguageByWord, 73, ""},
      {&LanguageByWord, 254, ""},
      {&LanguageByWord, 255, "Unknown"},
      {&OccupationName, 0, ""},
      {&OccupationName, 1, "Academic"},
      {&OccupationName, 17, "Medical/Health"},
      {&OccupationName, 18, ""},
      {&OccupationName, 99, ""},
      {&OccupationName, 0xFFFF, ""},
      {&InterestName, 0, ""},
      {&InterestName, 99, ""},
      {&InterestName, 100, "Art"},
      {&InterestName, 134, "60's"},
      {&InterestName, 150, "Home automation"},
      {&InterestName, 151, ""},
      {&InterestName, 0xFFFF, ""},
      {&PastName, 299, ""},
      {&PastName, 300, "Elementary School"},
      {&PastName, 306, "Past Organization"},
      {&PastName, 307, ""},
      {&PastName, 399, "Other"},
      {&PastName, 400, ""},
      {&AffiliationName, 199, ""},
      {&AffiliationName, 200, "Alumni Org."},
      {&AffiliationName, 218, "Volunteer Org."},
      {&AffiliationName, 219, ""},
      {&AffiliationName, 299, "Other"},
      {&AffiliationName, 300, ""},
  };
  for (const EdgeCase& c : cases) {
    EXPECT_EQ(c.lookup(c.code), c.name) << "code " << c.code;
  }
}

}  // namespace
}  // namespace kestrava
