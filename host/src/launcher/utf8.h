#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vyn {

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The length of the well-formed UTF-8 sequence that `text` starts with, or 0 when it does
// not start with one (or is empty).
std::size_t utf8_sequence_length(std::string_view text);

// `text` with every byte that is not part of a well-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

}  // namespace vyn
