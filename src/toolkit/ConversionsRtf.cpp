// Rich text (RTF) to plain text.
//
// The reader walks the text once. Groups nest without recursion: nested
// groups write straight into the one output, and a frame on an explicit stack
// remembers where each group's output began, so a group whose output must be
// thrown away (the argument group of a control word) is cut off when it
// closes. Deeply nested input therefore costs heap, never call stack.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Conversions.h"
#include "toolkit/PacketBuffer.h"

namespace kestrava {
namespace {

bool IsLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// How one character moves the group depth: +1 for an unescaped "{", -1 for
// an unescaped "}", 0 otherwise. A backslash escapes the next character and
// "\\" is an escaped backslash, so a backslash toggles `escaped`; any other
// character clears it.
int BraceStep(char c, bool& escaped) {
  if (c == '\\') {
    escaped = !escaped;
    return 0;
  }
  const bool wasEscaped = escaped;
  escaped = false;
  if (wasEscaped) return 0;
  if (c == '{') return 1;
  if (c == '}') return -1;
  return 0;
}

bool IsGroupOrEscape(char c) { return c == '\\' || c == '{' || c == '}'; }

// A control word read up to its parameter; the rest (its trailing text and
// its effect) is applied once an argument group that follows it has closed.
struct ControlWord {
  std::string_view word;
  std::string_view parameter;
};

struct Frame {
  std::size_t outputStart;  // length of the output when the group opened
  bool discard;             // the group's output is thrown away on close
  bool hasWord;             // a control word waits for this group to close
  ControlWord pending;
};

class RtfReader {
 public:
  explicit RtfReader(const std::string& working) : w_(working) {}

  // Reads the group whose "{" stands at position 0.
  std::string ReadOuterGroup() {
    p_ = 1;
    stack_.push_back(Frame{0, false, false, {}});
    while (!stack_.empty()) {
      if (p_ >= w_.size()) {
        // The end of the text ends every open group.
        CloseGroup();
        continue;
      }
      const char c = w_[p_];
      if (c == '\\') {
        ++p_;
        if (p_ < w_.size()) ReadEscape();
      } else if (c == '{') {
        stack_.push_back(Frame{out_.size(), false, false, {}});
        ++p_;
      } else if (c == '}') {
        ++p_;
        CloseGroup();
      } else {
        out_.push_back(c);
        ++p_;
      }
    }
    return std::move(out_);
  }

 private:
  // p_ on the character after a backslash.
  void ReadEscape() {
    const char d = w_[p_];
    if (d == '\'') {
      // Two hex digits (lower case; others count as -1) give one byte.
      const std::string_view digits = Slice(p_ + 1, 2);
      out_.push_back(static_cast<char>(HexTextToInt(digits) & 0xFF));
      p_ += 3;
    } else if (d == '*') {
      // A destination: everything up to the closing brace of the current
      // group is skipped; the main loop then closes the group on that brace.
      SkipGroup();
    } else if (IsLowerLetter(d)) {
      ReadControlWord();
    } else if (d == '~') {
      out_.push_back(' ');
      ++p_;
    } else {
      out_.push_back(d);
      ++p_;
    }
  }

  // p_ on the "*". Leaves p_ on the "}" that closes the current group, or at
  // the end of the text.
  void SkipGroup() {
    std::size_t depth = 1;
    bool escaped = false;
    for (;;) {
      ++p_;
      if (p_ >= w_.size()) {
        p_ = w_.size();
        return;
      }
      const int step = BraceStep(w_[p_], escaped);
      if (step > 0) ++depth;
      if (step < 0 && --depth == 0) return;
    }
  }

  // p_ on the first letter of the word.
  void ReadControlWord() {
    const std::size_t wordStart = p_;
    while (p_ < w_.size() && IsLowerLetter(w_[p_])) ++p_;
    ControlWord cw;
    cw.word = std::string_view(w_).substr(wordStart, p_ - wordStart);
    const std::size_t parameterStart = p_;
    if (p_ < w_.size() && w_[p_] == '-') ++p_;
    while (p_ < w_.size() && IsDigit(w_[p_])) ++p_;
    cw.parameter = std::string_view(w_).substr(parameterStart, p_ - parameterStart);
    if (p_ < w_.size() && w_[p_] == '{') {
      // The word's argument group is read and thrown away; the word is
      // finished when that group closes.
      stack_.push_back(Frame{out_.size(), true, true, cw});
      ++p_;
      return;
    }
    FinishControlWord(cw);
  }

  // The word's trailing text and its effect; p_ after the word, its
  // parameter and any argument group.
  void FinishControlWord(const ControlWord& cw) {
    std::string_view trailing;
    char ender = '\0';
    if (p_ < w_.size() && !IsGroupOrEscape(w_[p_]) && !IsLowerLetter(w_[p_])) {
      ++p_;  // the delimiter, normally a blank, is not kept
      const std::size_t start = p_;
      while (p_ < w_.size() && !IsGroupOrEscape(w_[p_])) ++p_;
      trailing = std::string_view(w_).substr(start, p_ - start);
      if (p_ < w_.size()) ender = w_[p_];
    }
    if (cw.word == "line" || cw.word == "par") {
      out_ += "\r\n";
    } else if (cw.word == "tab") {
      out_.push_back('\t');
    } else if (cw.word == "u") {
      out_.push_back(UnicodeToCp1251(static_cast<std::int32_t>(TextToNumber(cw.parameter))));
    } else if (cw.word == "colortbl") {
      trailing = {};
    }
    // Entries of font and style tables ("Arial;}") are names, not text.
    if (!trailing.empty() && !(trailing.back() == ';' && ender == '}')) out_ += trailing;
  }

  void CloseGroup() {
    const Frame frame = stack_.back();
    stack_.pop_back();
    if (frame.discard) out_.resize(frame.outputStart);
    if (frame.hasWord) FinishControlWord(frame.pending);
  }

  std::string_view Slice(std::size_t from, std::size_t count) const {
    if (from >= w_.size()) return {};
    return std::string_view(w_).substr(from, count);
  }

  const std::string& w_;
  std::size_t p_ = 0;
  std::string out_;
  std::vector<Frame> stack_;
};

}  // namespace

bool RtfCheck(std::string_view text, std::string& working) {
  if (!text.starts_with("{\\rtf")) return false;
  working.clear();
  working.reserve(text.size());
  std::int64_t depth = 0;
  // A backslash escapes the next character; "\\" is an escaped backslash, so
  // the flag toggles, as the reader sees it.
  bool escaped = false;
  for (const char c : text) {
    if (c == '\r' || c == '\n') continue;
    working.push_back(c);
    depth += BraceStep(c, escaped);
    if (depth < 0) return false;
  }
  return depth == 0;
}

char UnicodeToCp1251(std::int32_t codePoint) {
  if (codePoint >= 1040 && codePoint <= 1103) return static_cast<char>(0xC0 + (codePoint - 1040));
  return '?';
}

std::string RtfToPlainText(std::string_view text) {
  std::string working;
  if (!RtfCheck(text, working)) return std::string(text);
  return RtfReader(working).ReadOuterGroup();
}

}  // namespace kestrava
