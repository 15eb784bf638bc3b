#include "launcher/service_exit.h"

#include <cstdio>
#include <deque>

#include "os/utf8.h"

namespace vyn {

namespace {

constexpr std::size_t kMaxLines = 6;
constexpr std::size_t kMaxChars = 500;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …
constexpr std::string_view kJoin = " | ";

bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Removes CSI (ESC [ ... final), OSC (ESC ] ... BEL or ESC \) and two-byte ESC sequences,
// and the remaining control characters; a tab becomes a space.
std::string without_escapes(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == 0x1B) {
      if (i + 1 >= line.size()) break;
      const char kind = line[++i];
      if (kind == '[') {
        while (i + 1 < line.size()) {
          const auto b = static_cast<unsigned char>(line[++i]);
          if (b >= 0x40 && b <= 0x7E) break;
        }
      } else if (kind == ']') {
        while (i + 1 < line.size()) {
          const char b = line[++i];
          if (b == '\a') break;
          if (b == '\x1B' && i + 1 < line.size() && line[i + 1] == '\\') {
            ++i;
            break;
          }
        }
      } else {
        // ESC, any intermediates, then one final byte.
        while (i < line.size() && static_cast<unsigned char>(line[i]) >= 0x20 &&
               static_cast<unsigned char>(line[i]) <= 0x2F)
          ++i;
      }
      continue;
    }
    if (c == '\t') out += ' ';
    else if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
  }
  return out;
}

std::string_view trimmed(std::string_view s) {
  constexpr std::string_view space = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

std::size_t char_count(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) n += !is_utf8_continuation(c);
  return n;
}

// The last `keep` characters of valid UTF-8.
std::string_view last_chars(std::string_view utf8, std::size_t keep) {
  std::size_t pos = utf8.size();
  while (keep > 0 && pos > 0) {
    --pos;
    if (!is_utf8_continuation(utf8[pos])) --keep;
  }
  return utf8.substr(pos);
}

}  // namespace

std::string exit_code_text(std::uint32_t code) {
  char text[16];
  if (code >= 0x80000000u) std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  else std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(code));
  return text;
}

std::string_view drop_partial_start(std::string_view bytes, bool cut) {
  if (!cut) return bytes;
  if (const auto newline = bytes.find('\n'); newline != std::string_view::npos) return bytes.substr(newline + 1);
  std::size_t skip = 0;
  while (skip < 3 && skip < bytes.size() && is_utf8_continuation(bytes[skip])) ++skip;
  return bytes.substr(skip);
}

std::string stderr_summary(std::string_view utf8) {
  std::deque<std::string> lines;
  std::size_t start = 0;
  while (start <= utf8.size()) {
    auto end = utf8.find('\n', start);
    if (end == std::string_view::npos) end = utf8.size();
    auto line = utf8.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A carriage return inside a line redraws it (progress output): what a terminal would
    // end up showing is the part after the last one.
    if (const auto cr = line.rfind('\r'); cr != std::string_view::npos) line.remove_prefix(cr + 1);
    auto visible = std::string(trimmed(without_escapes(line)));
    if (!visible.empty()) {
      lines.push_back(std::move(visible));
      if (lines.size() > kMaxLines) lines.pop_front();
    }
    start = end + 1;
  }
  std::string joined;
  for (const auto& line : lines) {
    if (!joined.empty()) joined += kJoin;
    joined += line;
  }
  if (char_count(joined) <= kMaxChars) return joined;
  return std::string(kEllipsis) + std::string(last_chars(joined, kMaxChars - 1));
}

std::string service_exit_message(const ServiceExit& exit, std::string_view summary) {
  std::string message = "vyn web 已退出（";
  if (exit.kind == ServiceExit::Kind::signal) message += "信号 " + std::to_string(exit.value);
  else message += "退出码 " + exit_code_text(exit.value);
  message += "）";
  if (!summary.empty()) {
    message += "：";
    message += summary;
  }
  return message;
}

}  // namespace vyn
