// Profile files: reading with the Windows semantics, writing in place,
// atomically and with safe permissions, and bad input giving defaults.
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/peers.h"

namespace kestrava {
namespace {

// Binary mode writes the bytes as given, so CR LF pairs and high bytes reach the file unchanged.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file byte for byte, with no line-end translation.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

mode_t ModeOf(const std::string& path) {
  // st starts zeroed, so a failed stat reports mode 0; the mask keeps the permission and special
  // bits and drops the file type.
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    // The . and .. entries are skipped; names come in readdir's order, so callers sort when more
    // than one is expected.
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  return names;
}

// "k<a>" or "k<a>_<b>"; built by appending (g++ 12 warns falsely about
// `"k" + std::to_string(...)` at -O3).
std::string KeyName(std::size_t a, int b = -1) {
  // KeyName(3) gives k3 and KeyName(3, 7) gives k3_7; a negative b leaves the suffix off.
  std::string key = "k";
  key += std::to_string(a);
  if (b >= 0) {
    key += '_';
    key += std::to_string(b);
  }
  return key;
}

class ProfileTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  // Declared after dir_, so it is initialized once the temporary folder exists; each test gets a
  // fresh folder and path.
  std::string path_ = dir_.File("kestrava.ini");
};

TEST_F(ProfileTest, ReadsWithTheSemanticsOfTheWindowsFunctions) {
  // The content covers trimmed keys and values, quotes stripped only when they match at both ends,
  // a value split at its first equals sign, a line without one ignored, a repeated key where the
  // first wins, a zero byte ending a value, a 200000-byte value, a repeated section name that is
  // not read, and a last line with no line break.
  std::string content =
      "; comment line\r\n"
      "[Main]\r\n"
      "  UIN = 123456789  \r\n"
      "Quoted=\"  spaced  \"\r\n"
      "Single='x'\n"
      "Half=\"open\r\n"
      "Eq=a=b\r\n"
      "Empty=\r\n"
      "no equals sign here\r\n"
      "uin=second wins not\r\n"
      "Russian=\xCF\xF0\xE8\xE2\xE5\xF2\r\n"
      "Nul=abXcd\r\n"
      "[ other ]\n"
      "Key=other\n"
      "Long=" +
      std::string(200000, 'L') +
      "\n"
      "[MAIN]\r\n"
      "Late=in a duplicate section\r\n"
      "[Last]\r\n"
      "NoNewline=end";
  // Replaces the X in abXcd with a zero byte, so the value read back is ab.
  content[content.find("abXcd") + 2] = '\0';  // a zero byte inside a value
  WriteBytes(path_, content);
  ProfileFile ini(path_);
  struct Case {
    const char* section;
    const char* key;
    std::string expected;
  };
  const Case cases[] = {
      {"Main", "UIN", "123456789"},
      {"main", "uin", "123456789"},  // case-insensitive, first key wins
      {"Main", "Quoted", "  spaced  "},
      {"Main", "Single", "x"},
      {"Main", "Half", "\"open"},
      {"Main", "Eq", "a=b"},
      {"Main", "Empty", ""},
      {"Main", "no equals sign here", "DEF"},
      {"Main", "Russian", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {"Main", "Nul", "ab"},
      {"Main", "Late", "DEF"},  // only the first section of a name is read
      {"Other", "key", "other"},
      {"Other", "long", std::string(200000, 'L')},
      {"Last", "NoNewline", "end"},
      {"Missing", "UIN", "DEF"},
      {"Main", "Missing", "DEF"},
  };
  for (const Case& c : cases) {
    // DEF is the default each read falls back to, for an absent section, an absent key or a line
    // with no equals sign.
    EXPECT_EQ(ini.ReadString(c.section, c.key, "DEF"), c.expected) << c.section << "/" << c.key;
  }
}

TEST_F(ProfileTest, IntegersAndBooleans) {
  struct Case {
    const char* text;
    int expected;  // 777 = the default
  };
  // Decimal accepts a sign and surrounding blanks, hex accepts $ or 0x; hex is taken as 32 bits,
  // so $FFFFFFFF reads as -1, while 2147483648 in decimal or anything wider than 32 bits gives the
  // default.
  const Case cases[] = {
      {"42", 42},
      {" -7 ", -7},
      {"+5", 5},
      {"$1F", 31},
      {"0x1f", 31},
      {"0XFF", 255},
      {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 777},
      {"$100000000", 777},
      {"12a", 777},
      {"", 777},
      {"0x", 777},
      {"$", 777},
      {"1.5", 777},
      {"- 1", 777},
      {"99999999999999999999", 777},
  };
  std::string content = "[N]\r\n";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    content += KeyName(i);
    content += '=';
    content += cases[i].text;
    content += "\r\n";
  }
  // odd holds no number, so ReadBool returns whichever default it is given.
  content += "yes=1\r\nno=0\r\nodd=abc\r\n";
  WriteBytes(path_, content);
  ProfileFile ini(path_);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ini.ReadInteger("N", KeyName(i), 777), cases[i].expected)
        << '"' << cases[i].text << '"';
  }
  EXPECT_TRUE(ini.ReadBool("N", "yes", false));
  EXPECT_FALSE(ini.ReadBool("N", "no", true));
  EXPECT_TRUE(ini.ReadBool("N", "odd", true));
  EXPECT_FALSE(ini.ReadBool("N", "odd", false));
  EXPECT_TRUE(ini.ReadBool("N", "missing", true));
}

TEST_F(ProfileTest, UnreadableFilesGiveDefaults) {
  ProfileFile missing(dir_.File("missing.ini"));
  EXPECT_EQ(missing.ReadString("A", "b", "d"), "d");
  EXPECT_EQ(missing.ReadInteger("A", "b", 5), 5);

  ProfileFile folder(dir_.Path());
  EXPECT_EQ(folder.ReadString("A", "b", "d"), "d");
  // A folder cannot be read as a profile, and writing to it is refused.
  EXPECT_FALSE(folder.WriteString("A", "b", "c"));

  // A FIFO must not block the reader.
  const std::string fifo = dir_.File("fifo.ini");
  // Nothing opens the FIFO for writing, so a plain blocking open for reading would hang; the read
  // must return the default instead.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ProfileFile(fifo).ReadString("A", "b", "d"), "d");

  if (geteuid() != 0) {  // root reads anything
    WriteBytes(path_, "[A]\r\nb=secret\r\n");
    chmod(path_.c_str(), 0);
    EXPECT_EQ(ProfileFile(path_).ReadString("A", "b", "d"), "d");
    // A file that cannot be read is not rewritten, since the save would be built without its
    // existing lines; its bytes are checked unchanged once the mode is restored.
    EXPECT_FALSE(ProfileFile(path_).WriteString("A", "c", "x")) << "would lose the other lines";
    chmod(path_.c_str(), 0600);
    EXPECT_EQ(ReadBytes(path_), "[A]\r\nb=secret\r\n");
  }
}

TEST_F(ProfileTest, WriteCreatesAPrivateFileWithCrLfLines) {
  ProfileFile ini(path_);
  EXPECT_TRUE(ini.WriteString("Main", "UIN", "123"));
  EXPECT_EQ(ReadBytes(path_), "[Main]\r\nUIN=123\r\n");
  EXPECT_EQ(ModeOf(path_), 0600u);
  // main matches the existing [Main] ignoring case, so Port goes after the keys already there;
  // Other is a new section appended at the end of the file.
  EXPECT_TRUE(ini.WriteInteger("main", "Port", -5190));
  EXPECT_TRUE(ini.WriteBool("Other", "On", true));
  EXPECT_TRUE(ini.WriteString("Main", "Text", "\xC7\xE0\xEA\xE0\xF7\xE0\xED\xEE"));
  EXPECT_EQ(ReadBytes(path_),
            "[Main]\r\nUIN=123\r\nPort=-5190\r\nText=\xC7\xE0\xEA\xE0\xF7\xE0\xED\xEE\r\n"
            "[Other]\r\nOn=1\r\n");
  EXPECT_EQ(ini.ReadInteger("MAIN", "port", 0), -5190);
  // Only the profile itself remains, so the temporary used for the save is gone.
  EXPECT_EQ(Entries(dir_.Path()), std::vector<std::string>{"kestrava.ini"}) << "temporary left";
}

// A save killed half-way leaves ".kestrava.ini.XXXXXX" behind; the next save
// removes such leftovers of ours, and nothing else: not a young one (a save
// in progress elsewhere), not a name that only looks alike, not a folder.
TEST_F(ProfileTest, NextWriteRemovesStaleTemporariesOfOursOnly) {
  auto make = [&](const std::string& name, bool old) {
    WriteBytes(dir_.File(name), "[Main]\r\nUIN=half");
    if (!old) return;
    // Only the modification time is set, one hour back, to make the file old; UTIME_OMIT leaves
    // the access time as it was.
    const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir_.File(name).c_str(), times, 0), 0);
  };
  make(".kestrava.ini.a1B2c3", true);   // stale: goes
  make(".kestrava.ini.Zz9yX8", true);   // stale: goes
  make(".kestrava.ini.q1w2e3", false);  // just written: stays
  make(".kestrava.ini.abc", true);      // not mkostemp's six characters: stays
  make(".other.ini.a1B2c3", true);      // another file's: stays
  make("kestrava.ini.a1B2c3", true);    // no leading dot: stays
  // dir123 has six characters after the prefix like a real temporary, but as a folder it must
  // stay.
  ASSERT_EQ(mkdir(dir_.File(".kestrava.ini.dir123").c_str(), 0700), 0);
  ProfileFile ini(path_);
  EXPECT_TRUE(ini.WriteString("Main", "UIN", "123"));
  std::vector<std::string> left = Entries(dir_.Path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".kestrava.ini.abc", ".kestrava.ini.dir123",
                                            ".kestrava.ini.q1w2e3", ".other.ini.a1B2c3",
                                            "kestrava.ini", "kestrava.ini.a1B2c3"}));
  EXPECT_EQ(ini.ReadString("Main", "UIN", ""), "123");
}

TEST_F(ProfileTest, WriteReplacesInPlaceAndKeepsEveryOtherLine) {
  WriteBytes(path_,
             "; keep me\n"
             "[Main]\n"
             "  uin = 1  \n"
             "uin=duplicate\n"
             "odd line\n"
             "\n"
             "[Next]\r\n"
             "a=\xFF\xFE\r\n"
             "\r\n"
             "[Tail]\r\n"
             "x=1");
  chmod(path_.c_str(), 0640);
  ProfileFile ini(path_);
  // The first matching key is replaced in its own line, with the key spelled as passed and the
  // line's LF ending kept; the duplicate below it and the odd line stay.
  EXPECT_TRUE(ini.WriteString("MAIN", "UIN", "2"));
  // A new key goes after the section's last key and before its blank line, ending in CR LF.
  EXPECT_TRUE(ini.WriteString("next", "b", "new"));
  // Tail's last line had no line break; one is added before the new key is appended.
  EXPECT_TRUE(ini.WriteString("Tail", "y", "2"));
  EXPECT_EQ(ReadBytes(path_),
            "; keep me\n"
            "[Main]\n"
            "UIN=2\n"
            "uin=duplicate\n"
            "odd line\n"
            "\n"
            "[Next]\r\n"
            "a=\xFF\xFE\r\n"
            "b=new\r\n"
            "\r\n"
            "[Tail]\r\n"
            "x=1\r\n"
            "y=2\r\n");
  EXPECT_EQ(ModeOf(path_), 0640u) << "an existing file keeps its mode";
}

TEST_F(ProfileTest, WritesThatCannotBeStoredAreRefusedAndChangeNothing) {
  const std::string before = "[Main]\r\nUIN=1\r\n";
  WriteBytes(path_, before);
  ProfileFile ini(path_);
  struct Case {
    const char* why;
    std::string section, key, value;
  };
  // Each case would break the line structure when written back, or names an empty key or section;
  // a key of one blank is empty once trimmed.
  const Case cases[] = {
      {"LF in value", "Main", "UIN", "1\n[Evil]"},
      {"CR in value", "Main", "UIN", "1\r2"},
      {"NUL in value", "Main", "UIN", std::string("a\0b", 3)},
      {"LF in key", "Main", "a\nb", "1"},
      {"= in key", "Main", "a=b", "1"},
      {"[ starts key", "Main", "[x", "1"},
      {"] in section", "Ma]in", "k", "1"},
      {"empty key", "Main", " ", "1"},
      {"empty section", "", "k", "1"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << c.why;
  }
  EXPECT_EQ(ReadBytes(path_), before);
  ProfileFile fresh(dir_.File("fresh.ini"));
  EXPECT_FALSE(fresh.WriteString("Main", "UIN", "a\r\nb"));
  // A refused write to a new file creates nothing, not even a temporary.
  EXPECT_EQ(Entries(dir_.Path()), std::vector<std::string>{"kestrava.ini"});
  EXPECT_FALSE(ProfileFile(dir_.File("no/such/folder.ini")).WriteString("A", "b", "c"));
}

TEST_F(ProfileTest, WriteThroughASymlinkUpdatesItsTarget) {
  const std::string link = dir_.File("link.ini");
  WriteBytes(path_, "[A]\r\nb=1\r\n");
  ASSERT_EQ(symlink(path_.c_str(), link.c_str()), 0);
  // Writing through the link must leave it a link and change the file it points to.
  EXPECT_TRUE(ProfileFile(link).WriteString("A", "b", "2"));
  struct stat st {};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadBytes(path_), "[A]\r\nb=2\r\n");
}

TEST_F(ProfileTest, RandomWritesReadBackLikeAModel) {
  // Keys differ in case only where they are meant to be the same key.
  std::mt19937 rng(12345);
  // ICQ and icq, and UIN and uin, name the same entries, which the lower-case model merges.
  const char* sections[] = {"ICQ", "icq", "Proxy", "Messages"};
  const char* keys[] = {"UIN", "uin", "Pass", "ProxyPort", "toLogFile", "X"};
  std::map<std::string, std::string> model;  // lower-case "section/key" -> value
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  auto randomValue = [&rng] {
    std::string value;
    // Lengths run from 0 to 11 bytes; CR, LF and the zero byte are drawn again because writes
    // refuse them.
    const int length = static_cast<int>(rng() % 12);
    for (int i = 0; i < length; ++i) {
      char c;
      do {
        c = static_cast<char>(rng() % 256);
      } while (c == '\r' || c == '\n' || c == '\0');
      value.push_back(c);
    }
    // Trimming and quote stripping on read are intended; keep them out.
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\'')) {
      // A value wrapped in matching quotes would be stripped on read, so its closing quote becomes
      // q.
      value.back() = 'q';
    }
    return value;
  };
  ProfileFile ini(path_);
  for (int round = 0; round < 300; ++round) {
    const std::string section = sections[rng() % std::size(sections)];
    const std::string key = keys[rng() % std::size(keys)];
    const std::string value = randomValue();
    ASSERT_TRUE(ini.WriteString(section, key, value));
    // Later writes to the same entry overwrite the model, so it holds the last value of each.
    model[lower(section) + "/" + lower(key)] = value;
  }
  for (const auto& [name, value] : model) {
    const auto slash = name.find('/');
    EXPECT_EQ(ini.ReadString(name.substr(0, slash), name.substr(slash + 1), "<none>"), value)
        << name;
  }
}

TEST_F(ProfileTest, ConcurrentWritersLoseNoKey) {
  constexpr int kThreads = 8;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread has its own ProfileFile on the same path; a save replaces the file, so keys
    // survive only if saves from different objects do not overwrite one another.
    writers.emplace_back([this, t] {
      ProfileFile ini(path_);
      for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(ini.WriteInteger("S", KeyName(static_cast<std::size_t>(t), i), i));
      }
    });
  }
  for (auto& w : writers) w.join();
  ProfileFile ini(path_);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(ini.ReadInteger("S", KeyName(static_cast<std::size_t>(t), i), -1), i);
    }
  }
}

}  // namespace
}  // namespace kestrava
