#pragma once
// An independent reader of JavaScript string literals, for checking what the launcher hands
// to the web view. It follows the language's grammar rather than the launcher's encoder, so
// a literal that a JavaScript engine would read differently (or reject) shows up as a
// mismatch.
#include <optional>
#include <string>
#include <string_view>

namespace vyn::fuzz {

// The UTF-16 string a double-quoted literal stands for, when `source` (UTF-8 source text) is
// exactly one such literal and nothing else. Strict-mode rules: legacy octal escapes are
// refused.
std::optional<std::u16string> decode_js_string_literal(std::string_view source);

// What a web engine makes of arbitrary bytes taken as UTF-8: the decoding of the Encoding
// Standard, each maximal invalid subpart becoming U+FFFD.
std::u16string decode_utf8_lossy(std::string_view bytes);

}  // namespace vyn::fuzz
