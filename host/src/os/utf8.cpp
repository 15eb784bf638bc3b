#include "os/utf8.h"

namespace vyn::os {

Utf8Unit first_utf8_unit(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  const unsigned char b = p[0];
  std::size_t extra;
  unsigned lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
  if (b < 0x80) return {1, true};
  if (b >= 0xC2 && b <= 0xDF) extra = 1;
  else if (b == 0xE0) extra = 2, lo = 0xA0;
  else if (b == 0xED) extra = 2, hi = 0x9F;
  else if (b >= 0xE1 && b <= 0xEF) extra = 2;
  else if (b == 0xF0) extra = 3, lo = 0x90;
  else if (b >= 0xF1 && b <= 0xF3) extra = 3;
  else if (b == 0xF4) extra = 3, hi = 0x8F;
  else return {1, false};
  for (std::size_t i = 1; i <= extra; ++i) {
    if (i >= size) return {i, false};
    const unsigned c = p[i];
    if (c < (i == 1 ? lo : 0x80u) || c > (i == 1 ? hi : 0xBFu)) return {i, false};
  }
  return {extra + 1, true};
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const auto unit = first_utf8_unit(text);
    if (!unit.valid) return false;
    text.remove_prefix(unit.length);
  }
  return true;
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto unit = first_utf8_unit(text);
    if (unit.valid) out.append(text.substr(0, unit.length));
    else out += "\xEF\xBF\xBD";
    text.remove_prefix(unit.length);
  }
  return out;
}

}  // namespace vyn::os
