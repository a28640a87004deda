/*
 * Turns capture text files into lists of CapturedFrame. ReadCaptures lists a folder's .txt files,
 * sorts them and reads each through ReadCapture. ReadCapture keeps "#" lines as header text and
 * hands every other non-blank line to ParseLine, which accepts either the four-field FLAP form
 * with a "chN" channel or the three-field peer form and decodes the hex with FromHex. The error
 * string is passed down through every call and only written while empty, so it holds the first
 * problem found. ConnectionsOf lists the connection numbers that appear in a capture.
 */
#include "support/oscar_captures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestrava::testing {

namespace {

bool IsHexText(const std::string& s) {
  // Odd lengths are rejected so that every two digits make one byte; an empty string passes and
  // gives an empty payload.
  return s.size() % 2 == 0 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// Parses one frame line; false when it is none.
bool ParseLine(const std::string& line, CapturedFrame& out) {
  std::istringstream in(line);
  std::string direction, conn, third, fourth, rest;
  if (!(in >> direction >> conn)) return false;
  if (direction != "S>C" && direction != "C>S" && direction != "C>L" && direction != "L>C")
    return false;
  // Only decimal digits count as a connection number.
  if (conn.empty() ||
      !std::all_of(conn.begin(), conn.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  out.direction = direction;
  out.conn = std::stoi(conn);
  in >> third >> fourth;
  if (in >> rest) return false;  // more fields than a frame has
  std::string hex;
  // A hex field can never start with "ch", since 'h' is not a hex digit, so the two forms cannot
  // be confused; e.g. "S>C 1 ch2 2a00" gives channel 2 and payload {0x2a, 0x00}.
  if (third.size() > 2 && third.compare(0, 2, "ch") == 0) {
    const std::string number = third.substr(2);
    // At most three digits keeps stoi small, and the check below then refuses "ch256" and above.
    if (number.size() > 3 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    const int channel = std::stoi(number);
    if (channel > 255) return false;
    out.channel = static_cast<std::uint8_t>(channel);
    hex = fourth;  // empty for a frame without data
  } else {
    // In the peer form a fourth field means the line is not a frame.
    if (!fourth.empty()) return false;
    out.channel = 0;
    hex = third;
  }
  if (!IsHexText(hex)) return false;
  out.payload = FromHex(hex);
  return true;
}

}  // namespace

std::string OscarCapturesFolder() { return KESTRAVA_OSCAR_CAPTURES; }

Capture ReadCapture(const std::string& path, std::string* error) {
  Capture capture;
  capture.name = std::filesystem::path(path).filename().string();
  std::ifstream in(path);
  if (!in) {
    if (error && error->empty()) *error = "cannot read " + path;
    return capture;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Drops the carriage return of CRLF line endings before the blank and comment checks.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '#') {
      // Cutting two characters removes "# "; a lone "#" or "#x" gives an empty header line.
      capture.header.push_back(line.size() > 2 ? line.substr(2) : std::string());
      continue;
    }
    CapturedFrame frame;
    if (!ParseLine(line, frame)) {
      if (error && error->empty())
        *error = capture.name + ":" + std::to_string(number) + ": not a frame";
      // Reading stops at the first bad line; the frames parsed before it stay in the result.
      break;
    }
    capture.frames.push_back(std::move(frame));
  }
  return capture;
}

std::vector<Capture> ReadCaptures(const std::string& folder, std::string* error) {
  std::vector<std::string> paths;
  std::error_code ec;
  // With the error_code overload, a missing folder ends the loop without throwing and is reported
  // below.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".txt")
      paths.push_back(entry.path().string());
  }
  if (ec && error && error->empty()) *error = "cannot list " + folder;
  // All paths share the folder, so sorting full paths orders the files by name.
  std::sort(paths.begin(), paths.end());
  std::vector<Capture> captures;
  for (const auto& p : paths) captures.push_back(ReadCapture(p, error));
  return captures;
}

std::vector<int> ConnectionsOf(const Capture& capture) {
  std::vector<int> out;
  for (const auto& f : capture.frames)
    if (std::find(out.begin(), out.end(), f.conn) == out.end()) out.push_back(f.conn);
  return out;
}

}  // namespace kestrava::testing
