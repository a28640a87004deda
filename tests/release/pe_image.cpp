// PE image reader; see pe_image.h. Layouts: the PE/COFF headers, the export
// directory, the resource directory tree and VS_VERSIONINFO.
#include "release/pe_image.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestrava::release {
namespace {

// Reads a Windows PE file from its raw bytes and checks it as a shipped plug-in DLL. Reader::Read
// walks the PE/COFF headers and keeps the section table, so that Offset can map image addresses to
// file offsets. It then reads the exported names and the first RT_VERSION resource. Every read
// goes through Bytes, which throws on any access past the end. ReadPeImage turns an exception from
// that walk into an empty result plus its message, and CheckPluginDll compares the parsed image
// with the expected machine, exports, version and legal notice, returning one line of text per
// mismatch.
constexpr std::uint32_t kResourceTypeVersion = 16;  // RT_VERSION
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
// FindVersion descends exactly this many levels of the resource tree; the last level must hold a
// data entry, not another directory.
constexpr int kMaxResourceDepth = 3;  // type, name, language

// Bounds-checked little-endian reads over the file's bytes.
class Bytes {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}
  std::size_t Size() const { return data_.size(); }
  // Written as a subtraction so that offset + count cannot wrap: with a size of 12, Has(10, 4)
  // compares 4 <= 2 and fails, and any offset past the end fails on its first test.
  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= data_.size() && count <= data_.size() - offset;
  }
  unsigned U8(std::size_t offset) const {
    if (!Has(offset, 1)) throw std::out_of_range("past the end of the file");
    return Byte(offset);
  }
  std::uint16_t U16(std::size_t offset) const {
    if (!Has(offset, 2)) throw std::out_of_range("past the end of the file");
    // Little-endian: the bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(Byte(offset) | Byte(offset + 1) << 8);
  }
  std::uint32_t U32(std::size_t offset) const {
    // Both halves go through U16, so a 32-bit read that runs off the end throws like any shorter
    // read.
    return static_cast<std::uint32_t>(U16(offset)) | static_cast<std::uint32_t>(U16(offset + 2))
                                                         << 16;
  }

 private:
  unsigned Byte(std::size_t offset) const { return static_cast<unsigned char>(data_[offset]); }
  std::string_view data_;
};

struct Section {
  std::uint32_t virtualAddress = 0;
  std::uint32_t virtualSize = 0;
  std::uint32_t rawOffset = 0;
  std::uint32_t rawSize = 0;
};

// Holds the section table filled by Read. Exports and FindVersion need it through Offset, so Read
// must run first.
class Reader {
 public:
  explicit Reader(std::string_view data) : bytes_(data) {}

  PeImage Read() {
    if (bytes_.U16(0) != 0x5A4D) throw std::runtime_error("no MZ header");
    const std::size_t pe = bytes_.U32(0x3C);
    if (bytes_.U32(pe) != 0x00004550) throw std::runtime_error("no PE signature");
    PeImage image;
    const std::size_t coff = pe + 4;
    image.machine = bytes_.U16(coff);
    const std::uint16_t sectionCount = bytes_.U16(coff + 2);
    const std::uint16_t optionalSize = bytes_.U16(coff + 16);
    const std::size_t optional = coff + 20;
    const std::uint16_t magic = bytes_.U16(optional);
    std::size_t directories = 0;
    // Per the PE format, the data directories follow 96 bytes of PE32 optional header or 112 bytes
    // of PE32+. The count of directories is the 32-bit field just before them.
    if (magic == 0x10B) directories = optional + 96;
    else if (magic == 0x20B) directories = optional + 112;
    else throw std::runtime_error("unknown optional header magic");
    const std::uint32_t directoryCount = bytes_.U32(directories - 4);
    // Sections start after the optional header's stated size, not its usual size, so a longer
    // optional header still leads to the right table.
    const std::size_t sections = optional + optionalSize;
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
      const std::size_t s = sections + 40u * i;
      sections_.push_back(
          {bytes_.U32(s + 12), bytes_.U32(s + 8), bytes_.U32(s + 20), bytes_.U32(s + 16)});
    }
    auto directory = [&](std::uint32_t index) -> std::pair<std::uint32_t, std::uint32_t> {
      // A directory index past the stated count reads as absent, so images with few directories
      // simply have no exports or resources.
      if (index >= directoryCount) return {0, 0};
      return {bytes_.U32(directories + 8u * index), bytes_.U32(directories + 8u * index + 4)};
    };
    // Per the PE format, index 0 is the export directory and index 2 the resource directory. A
    // zero address or size leaves that part of PeImage empty.
    if (const auto [rva, size] = directory(0); rva != 0 && size != 0) image.exports = Exports(rva);
    if (const auto [rva, size] = directory(2); rva != 0 && size != 0)
      image.version = FindVersion(rva);
    return image;
  }

 private:
  // The file offset of an address of the loaded image.
  std::size_t Offset(std::uint32_t rva) const {
    for (const Section& s : sections_) {
      // The larger of the two sizes bounds the section, but only addresses backed by raw bytes
      // map. With virtualAddress 0x1000, rawOffset 0x400 and rawSize 0x200, 0x1100 maps to 0x500,
      // while 0x1250 breaks out to the throw.
      const std::uint32_t extent = std::max(s.virtualSize, s.rawSize);
      if (rva >= s.virtualAddress && rva - s.virtualAddress < extent) {
        const std::uint32_t into = rva - s.virtualAddress;
        if (into >= s.rawSize) break;
        return static_cast<std::size_t>(s.rawOffset) + into;
      }
    }
    throw std::runtime_error("an address outside every section");
  }

  std::string CString(std::size_t offset) const {
    std::string out;
    for (;; ++offset) {
      // Caps the name, so a string that never finds a zero byte throws instead of growing without
      // limit.
      if (out.size() > 4096) throw std::runtime_error("an unterminated name");
      const char c = static_cast<char>(bytes_.U8(offset));
      if (c == '\0') return out;
      out.push_back(c);
    }
  }

  std::vector<std::string> Exports(std::uint32_t rva) const {
    const std::size_t dir = Offset(rva);
    // Offsets 24 and 32 of the export directory hold the count of names and the address of the
    // table of name addresses, per the PE format.
    const std::uint32_t count = bytes_.U32(dir + 24);
    const std::uint32_t names = bytes_.U32(dir + 32);
    if (count > 65536) throw std::runtime_error("an export table of too many names");
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < count; ++i)
      out.push_back(CString(Offset(bytes_.U32(Offset(names) + 4u * i))));
    return out;
  }

  // The data of the first leaf under type RT_VERSION.
  std::optional<VersionResource> FindVersion(std::uint32_t rva) const {
    const std::size_t root = Offset(rva);
    std::size_t dir = root;
    bool first = true;
    for (int depth = 0; depth < kMaxResourceDepth; ++depth) {
      // A resource directory lists its named entries and then its id entries; both counts are
      // added so that every entry is scanned.
      const std::uint32_t entries = std::uint32_t{bytes_.U16(dir + 12)} + bytes_.U16(dir + 14);
      std::optional<std::uint32_t> target;
      for (std::uint32_t i = 0; i < entries && !target; ++i) {
        const std::size_t entry = dir + 16 + 8u * i;
        const std::uint32_t id = bytes_.U32(entry);
        // Only the top level is filtered by type id; at the name and language levels the first
        // entry is taken.
        if (!first || id == kResourceTypeVersion) target = bytes_.U32(entry + 4);
      }
      if (!target) return std::nullopt;
      first = false;
      // The high bit marks a subdirectory, and the low 31 bits are an offset from the resource
      // section's root, not an image address.
      const std::size_t next = root + (*target & 0x7FFFFFFFu);
      if (depth + 1 == kMaxResourceDepth) {
        if (*target & 0x80000000u) throw std::runtime_error("a resource tree deeper than three");
        // A leaf's data entry holds an image address and a size; the bytes are checked to lie in
        // the file before they are parsed.
        const std::size_t data = Offset(bytes_.U32(next));
        const std::uint32_t size = bytes_.U32(next + 4);
        if (!bytes_.Has(data, size)) throw std::runtime_error("version resource past the end");
        return ParseVersion(data, data + size);
      }
      if (!(*target & 0x80000000u))
        throw std::runtime_error("a resource tree shallower than three");
      dir = next;
    }
    return std::nullopt;
  }

  // One node of VS_VERSIONINFO: length, value length, type, key, value,
  // children, each part aligned to four bytes from the resource's start.
  struct Node {
    std::string key;
    std::size_t value = 0;
    std::size_t valueBytes = 0;
    bool text = false;
    std::size_t children = 0;
    std::size_t end = 0;
  };

  // Throws if the block is shorter than its 6-byte header or runs past limit, so a child can never
  // extend beyond its parent.
  Node ReadNode(std::size_t at, std::size_t limit) const {
    Node n;
    const std::uint16_t length = bytes_.U16(at);
    const std::uint16_t valueLength = bytes_.U16(at + 2);
    n.text = bytes_.U16(at + 4) == 1;
    if (length < 6 || at + length > limit)
      throw std::runtime_error("a version block out of bounds");
    n.end = at + length;
    std::size_t p = at + 6;
    std::u16string key;
    for (;; p += 2) {
      if (p + 2 > n.end) throw std::runtime_error("an unterminated version key");
      const char16_t c = bytes_.U16(p);
      if (c == 0) break;
      key.push_back(c);
    }
    n.key = Utf8(key);
    p = Align(p + 2);
    n.value = p;
    // For text values the length counts 16-bit characters, so the byte count doubles.
    n.valueBytes = n.text ? valueLength * 2u : valueLength;
    if (n.value + n.valueBytes > n.end) {
      // Some compilers count a text's bytes; what is there is the value.
      n.valueBytes = n.end - std::min(n.value, n.end);
    }
    n.children = Align(n.value + n.valueBytes);
    return n;
  }

  std::size_t Align(std::size_t offset) const {
    // Aligns relative to the resource's start, set by ParseVersion. With base_ 100, offset 105
    // gives 100 + ((5 + 3) & ~3) = 108.
    return base_ + ((offset - base_ + 3) & ~std::size_t{3});
  }

  std::string TextAt(std::size_t offset, std::size_t bytes) const {
    std::u16string text;
    // Stops at the first zero character or when fewer than two bytes remain.
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
      const char16_t c = bytes_.U16(offset + i);
      if (c == 0) break;
      text.push_back(c);
    }
    return Utf8(text);
  }

  template <typename Visit>
  void Children(const Node& parent, Visit visit) const {
    // Stops once fewer than 6 bytes, one header, remain before the parent's end; this also covers
    // trailing padding.
    for (std::size_t p = parent.children; p + 6 <= parent.end;) {
      const Node child = ReadNode(p, parent.end);
      visit(child);
      p = Align(child.end);
    }
  }

  VersionResource ParseVersion(std::size_t begin, std::size_t end) const {
    // Must be set before any ReadNode, because Align in every node read depends on it.
    base_ = begin;
    const Node root = ReadNode(begin, end);
    if (root.key != "VS_VERSION_INFO") throw std::runtime_error("no VS_VERSION_INFO block");
    // The fixed file information is 52 bytes and starts with its signature. Fields read below lie
    // within those 52 bytes.
    if (root.valueBytes < 52 || bytes_.U32(root.value) != kFixedFileInfoSignature)
      throw std::runtime_error("no fixed file information");
    VersionResource v;
    auto parts = [&](std::size_t offset) {
      // Each version is two 32-bit words, high part first: 0x00010002 and 0x00030004 give {1, 2,
      // 3, 4}.
      const std::uint32_t high = bytes_.U32(offset), low = bytes_.U32(offset + 4);
      return std::array<std::uint16_t, 4>{
          static_cast<std::uint16_t>(high >> 16), static_cast<std::uint16_t>(high & 0xFFFF),
          static_cast<std::uint16_t>(low >> 16), static_cast<std::uint16_t>(low & 0xFFFF)};
    };
    v.fileVersion = parts(root.value + 8);
    v.productVersion = parts(root.value + 16);
    v.fileOs = bytes_.U32(root.value + 32);
    v.fileType = bytes_.U32(root.value + 36);
    Children(root, [&](const Node& block) {
      if (block.key == "StringFileInfo") {
        Children(block, [&](const Node& table) {
          // String tables are keyed by the table's own key, and each string child sets a value
          // under its key; a repeated key keeps the last one.
          auto& values = v.strings[table.key];
          Children(table, [&](const Node& s) { values[s.key] = TextAt(s.value, s.valueBytes); });
        });
      } else if (block.key == "VarFileInfo") {
        Children(block, [&](const Node& var) {
          if (var.key != "Translation") return;
          // Each translation is a pair of 16-bit values, language then code page; a trailing
          // partial pair is ignored.
          for (std::size_t i = 0; i + 4 <= var.valueBytes; i += 4)
            v.translations.emplace_back(bytes_.U16(var.value + i), bytes_.U16(var.value + i + 2));
        });
      }
    });
    return v;
  }

  static std::string Utf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::uint32_t c = text[i];
      // A high surrogate followed by a low one combines: 0xD800, 0xDC00 give 0x10000, written as
      // four bytes. A surrogate without its partner becomes U+FFFD.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
          text[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else if (c >= 0xD800 && c < 0xE000) {
        c = 0xFFFD;
      }
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else {
        out.push_back(static_cast<char>(0xF0 | c >> 18));
        out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    return out;
  }

  Bytes bytes_;
  std::vector<Section> sections_;
  mutable std::size_t base_ = 0;
};

}  // namespace

std::optional<PeImage> ReadPeImage(std::string_view bytes, std::string* why) {
  try {
    return Reader(bytes).Read();
  } catch (const std::exception& e) {
    // Any exception from the walk, bounds or format, ends here; why gets its message and the
    // caller gets no image.
    if (why) *why = e.what();
    return std::nullopt;
  }
}

std::string ReadWholeFile(const std::string& path, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  // On failure the result is empty and why says so. An empty file also gives an empty result but
  // leaves why untouched, which lets the caller tell the two apart.
  if (!in) {
    if (why) *why = path + ": cannot be opened";
    return {};
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string DottedVersion(const std::array<std::uint16_t, 4>& parts) {
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
         std::to_string(parts[2]) + "." + std::to_string(parts[3]);
}

// Collects every mismatch instead of stopping at the first; an empty result means the image
// passed.
std::vector<std::string> CheckPluginDll(const PeImage& image, std::uint16_t machine,
                                        const std::string& version, const std::string& legal) {
  std::vector<std::string> problems;
  auto expect = [&](bool ok, const std::string& what) {
    if (!ok) problems.push_back(what);
  };
  std::ostringstream m;
  m << std::hex << image.machine;
  expect(image.machine == machine, "machine field is 0x" + m.str());
  expect(image.exports == std::vector<std::string>{"RegisterPlugIn"},
         "does not export exactly RegisterPlugIn");
  // Without a version resource none of the later checks can run, so the list stops here.
  if (!image.version) {
    problems.push_back("no version resource");
    return problems;
  }
  const VersionResource& v = *image.version;
  expect(DottedVersion(v.fileVersion) == version, "FILEVERSION is " + DottedVersion(v.fileVersion));
  expect(DottedVersion(v.productVersion) == version,
         "PRODUCTVERSION is " + DottedVersion(v.productVersion));
  expect(v.fileType == 2, "FILETYPE is not VFT_DLL");
  using Translations = std::vector<std::pair<std::uint16_t, std::uint16_t>>;
  // The pairs must appear in this order and with nothing else.
  expect(v.translations == Translations{{0x0409, 1200}, {0x0419, 1200}},
         "Translation is not English and Russian (1033, 1049; Unicode)");
  const std::string bits = machine == kMachineI386 ? "32" : "64";
  const std::map<std::string, std::string> descriptions = {
      {"040904B0", bits + "-bit download managers"},
      {"041904B0", bits + "-разрядных менеджеров загрузок"}};
  // Both string tables are required. The description only has to contain the expected phrase,
  // while the other values must match exactly; a missing value compares as an empty string.
  for (const auto& [table, description] : descriptions) {
    const auto found = v.strings.find(table);
    if (found == v.strings.end()) {
      problems.push_back("no string table " + table);
      continue;
    }
    const auto& values = found->second;
    auto value = [&](const std::string& name) {
      const auto it = values.find(name);
      return it == values.end() ? std::string() : it->second;
    };
    auto same = [&](const std::string& name, const std::string& want) {
      expect(value(name) == want,
             table + " " + name + " is \"" + value(name) + "\", not \"" + want + "\"");
    };
    same("FileVersion", version);
    same("ProductVersion", version);
    same("ProductName", "Kestrava");
    same("OriginalFilename", "Kestrava.dll");
    same("LegalCopyright", legal);
    expect(value("FileDescription").find(description) != std::string::npos,
           table + " FileDescription \"" + value("FileDescription") + "\" does not name " +
               description);
  }
  return problems;
}

}  // namespace kestrava::release
