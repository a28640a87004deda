#include "bot/DownloadFormat.h"

#include <cmath>
#include <limits>

#include "bot/BotTexts.h"

namespace kestrava {

std::string FormatSize(std::string_view text) {
  std::string_view whole = text;
  std::string_view fraction;
  bool hasPoint = false;
  if (auto dot = text.find('.'); dot != std::string_view::npos) {
    whole = text.substr(0, dot);
    fraction = text.substr(dot + 1);
    hasPoint = true;
  }
  // Groups of three from the right, one blank before each; the first group
  // keeps what is left (1 to 3 characters). Built left to right so a long
  // text costs linear time.
  std::string result;
  result.reserve(whole.size() + whole.size() / 3 + fraction.size() + 1);
  std::size_t lead = whole.size() % 3;
  if (lead == 0 && !whole.empty()) lead = 3;
  result.append(whole.substr(0, lead));
  for (std::size_t at = lead; at < whole.size(); at += 3) {
    result += ' ';
    result.append(whole.substr(at, 3));
  }
  if (hasPoint) {
    result += ',';
    result += fraction;
  }
  return result;
}

std::string FormatDuration(std::string_view text) {
  auto s = static_cast<std::int32_t>(static_cast<std::uint32_t>(TextToNumber64(text)));
  std::string result;
  std::int32_t h = s / 3600;
  if (h <= 0) {
    result = "00:";
  } else {
    result = std::to_string(h) + ":";
    s -= 3600 * h;
  }
  std::int32_t m = s / 60;
  if (m <= 0) {
    result += "00:";
  } else {
    result += std::to_string(m) + ":";
    s -= 60 * m;
  }
  result += std::to_string(s);
  return result;
}

std::int64_t RoundedPercent(std::int64_t downloaded, std::int64_t total) {
  const bool negative = (downloaded < 0) != (total < 0);
  // Magnitudes as unsigned so that the most negative value has one.
  auto magnitude = [](std::int64_t v) {
    return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  };
  const std::uint64_t d = magnitude(downloaded);
  const std::uint64_t t = magnitude(total);
  std::uint64_t q;
  if (d <= std::numeric_limits<std::uint64_t>::max() / 100) {
    // Exact: quotient and remainder of d * 100 / t, split so nothing overflows.
    const std::uint64_t n = d * 100;
    q = n / t;
    const std::uint64_t r = n % t;
    if (r > t - r || (r == t - r && (q & 1) != 0)) ++q;
  } else {
    // Beyond 1.8e17 bytes the rounding works on long doubles.
    long double exact = static_cast<long double>(d) * 100.0L / static_cast<long double>(t);
    q = static_cast<std::uint64_t>(std::nearbyint(exact));
  }
  const auto signedQ = static_cast<std::int64_t>(q);
  return negative ? -signedQ : signedQ;
}

std::string FormatListReply(std::string_view identifier, const DownloadInfo& info,
                            Language language) {
  // Room for the whole reply up front: the address may be kilobytes long,
  // and growing the text piece by piece would copy it several times.
  std::string reply;
  reply.reserve(identifier.size() + info.StateText.size() + info.Url.size() + info.Size.size() * 2 +
                96);
  reply = "ID= ";
  reply += identifier;
  reply += '\r';
  reply += texts::Text(texts::Phrase::StatusPrefix, language);
  reply += info.StateText;
  reply += "\rUrl ";
  reply += info.Url;
  reply += '\r';
  const std::int64_t total = TextToNumber64(info.Size);
  if (total == 0) {
    reply += "Size  unknown";
  } else {
    reply += "Size  ";
    reply += std::to_string(RoundedPercent(TextToNumber64(info.DownloadedSize), total));
    reply += "% from ";
    reply += FormatSize(info.Size);
  }
  reply += "\rTime ";
  reply += FormatDuration(info.Time);
  reply += "\rTimeLeft ";
  reply += FormatDuration(info.TimeLeft);
  reply += '\r';
  return reply;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace kestrava
