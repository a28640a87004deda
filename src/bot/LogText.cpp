// Log-safe texts; see LogText.h.
#include "bot/LogText.h"

namespace kestrava {

namespace {

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// Where the authority of an address ends: at a path, query or fragment, at
// a blank or control character, or at a character that closes a tag or a
// quotation around the address.
bool EndsAuthority(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x20 || u == 0x7F || c == '/' || c == '?' || c == '#' || c == '<' || c == '>' ||
         c == '"' || c == '\'';
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) {
      out += c;
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0x0F];
    }
  }
  return out;
}

std::string MaskAddressCredentials(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  std::size_t search = 0;
  while (true) {
    const std::size_t sep = text.find("://", search);
    if (sep == std::string_view::npos) break;
    search = sep + 3;
    // A scheme: at least one letter, digit, '+', '-' or '.' before "://".
    if (sep == 0 || !IsSchemeChar(text[sep - 1])) continue;
    const std::size_t start = sep + 3;
    std::size_t end = start;
    std::size_t lastAt = std::string_view::npos;
    while (end < text.size() && !EndsAuthority(text[end])) {
      if (text[end] == '@') lastAt = end;
      ++end;
    }
    search = end;
    if (lastAt == std::string_view::npos) continue;
    out.append(text.substr(copied, start - copied));
    out += "***";
    copied = lastAt;  // from the '@' on
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

std::string LogSafeText(std::string_view text) {
  return EscapeControls(MaskAddressCredentials(text));
}

}  // namespace kestrava
