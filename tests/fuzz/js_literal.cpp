#include "js_literal.h"

#include <cstdint>
#include <vector>

namespace vyn::fuzz {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void append_utf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// The Encoding Standard's UTF-8 decoder, step by step. With `strict`, the first error ends
// the decoding with nothing.
std::optional<std::vector<char32_t>> code_points(std::string_view bytes, bool strict) {
  std::vector<char32_t> out;
  char32_t cp = 0;
  int needed = 0, seen = 0;
  unsigned lower = 0x80, upper = 0xBF;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      ++i;
      if (b <= 0x7F) {
        out.push_back(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
        cp = b & 0xF;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
        cp = b & 0x7;
      } else {
        if (strict) return std::nullopt;
        out.push_back(kReplacement);
      }
      continue;
    }
    if (b < lower || b > upper) {
      // The byte is not consumed: it starts the next sequence.
      cp = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      if (strict) return std::nullopt;
      out.push_back(kReplacement);
      continue;
    }
    ++i;
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      out.push_back(cp);
      cp = 0;
      needed = seen = 0;
    }
  }
  if (needed != 0) {
    if (strict) return std::nullopt;
    out.push_back(kReplacement);
  }
  return out;
}

bool is_line_terminator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

std::optional<unsigned> hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

}  // namespace

std::u16string decode_utf8_lossy(std::string_view bytes) {
  const auto cps = code_points(bytes, /*strict=*/false);  // never refuses when lenient
  std::u16string out;
  for (const char32_t cp : *cps) append_utf16(out, cp);
  return out;
}

std::optional<std::u16string> decode_js_string_literal(std::string_view source) {
  const auto cps = code_points(source, /*strict=*/true);
  if (!cps || cps->size() < 2 || cps->front() != '"' || cps->back() != '"') return std::nullopt;
  const auto& s = *cps;
  const std::size_t end = s.size() - 1;  // the closing quote
  std::u16string out;
  std::size_t i = 1;
  // `count` hex digits at s[at...], as one value.
  const auto hex_run = [&](std::size_t at, std::size_t count) -> std::optional<unsigned> {
    if (at + count > end) return std::nullopt;
    unsigned value = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const auto h = hex_value(s[at + k]);
      if (!h) return std::nullopt;
      value = value * 16 + *h;
    }
    return value;
  };
  while (i < end) {
    const char32_t c = s[i];
    if (c == '"') return std::nullopt;  // the literal would end here, before the text does
    if (c == '\n' || c == '\r') return std::nullopt;
    if (c != '\\') {
      append_utf16(out, c);
      ++i;
      continue;
    }
    if (i + 1 >= end) return std::nullopt;  // a backslash would escape the closing quote
    const char32_t e = s[i + 1];
    i += 2;
    switch (e) {
      case 'b': out += u'\b'; break;
      case 'f': out += u'\f'; break;
      case 'n': out += u'\n'; break;
      case 'r': out += u'\r'; break;
      case 't': out += u'\t'; break;
      case 'v': out += u'\v'; break;
      case '0':
        if (i < end && s[i] >= '0' && s[i] <= '9') return std::nullopt;  // legacy octal
        out += u'\0';
        break;
      case 'x': {
        const auto v = hex_run(i, 2);
        if (!v) return std::nullopt;
        out += static_cast<char16_t>(*v);
        i += 2;
        break;
      }
      case 'u': {
        if (i < end && s[i] == '{') {
          std::size_t k = i + 1;
          char32_t v = 0;
          while (k < end && s[k] != '}') {
            const auto h = hex_value(s[k]);
            if (!h) return std::nullopt;
            v = v * 16 + *h;
            if (v > 0x10FFFF) return std::nullopt;
            ++k;
          }
          if (k >= end || k == i + 1) return std::nullopt;
          append_utf16(out, v);
          i = k + 1;
        } else {
          const auto v = hex_run(i, 4);
          if (!v) return std::nullopt;
          out += static_cast<char16_t>(*v);  // a lone surrogate is a valid string unit
          i += 4;
        }
        break;
      }
      case '\r':
        if (i < end && s[i] == '\n') ++i;  // CR LF continues the line as one terminator
        break;
      default:
        if (is_line_terminator(e)) break;                   // a line continuation adds nothing
        if (e >= '1' && e <= '9') return std::nullopt;      // octal, or \8 \9: not in strict code
        append_utf16(out, e);                               // \" \\ \' \/ and any other character
    }
  }
  return out;
}

}  // namespace vyn::fuzz
