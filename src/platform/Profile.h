// INI (profile) files with the semantics of the Windows profile functions.
//
// Sections and keys compare case-insensitively (ASCII); values are trimmed
// and one pair of surrounding double or single quotes is stripped on read;
// a missing file, section or key gives the caller's default. Bytes are kept
// as they are (8-bit files, CR LF line ends on write). Every call opens the
// file anew. Writes go to a temporary file that is renamed over the old one,
// and a file created here is readable by its owner only.
//
// Thread: any, but calls on one file are not serialised against each other.
#pragma once

#include <string>
#include <string_view>

namespace kestrava {

class ProfileFile {
 public:
  explicit ProfileFile(std::string path);

  const std::string& Path() const { return path_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // Decimal (with optional sign), or hex after "$" or "0x"; any other text,
  // or a value out of the 32-bit range, gives the default.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  // "1"/"0" style booleans: a nonzero integer is true.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Creates the file, section and key as needed; replaces an existing key's
  // line in place and keeps every other line. Returns false when the file
  // cannot be written (nothing is changed then).
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, int value);
  bool WriteBool(std::string_view section, std::string_view key, bool value);

  // Why the last write through this object failed: the system's reason (in
  // the system ANSI code page), or what made the write refuse; empty once a
  // write succeeded.
  const std::string& WriteFailure() const { return writeFailure_; }

 private:
  bool Refuse(std::string reason);

  std::string path_;
  std::string writeFailure_;
};

}  // namespace kestrava
