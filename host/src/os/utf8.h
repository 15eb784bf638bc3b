#pragma once
// UTF-8 as the launcher checks it. Nothing of the operating system, but here because the
// layers above it (the settings, the hook-call texts) all need it.
#include <cstddef>
#include <string>
#include <string_view>

namespace vyn::os {

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The first unit of a non-empty `text`: a whole valid sequence, or else the maximal part of
// one that could still have become valid (at least one byte), which a decoder replaces by
// one U+FFFD as web engines do.
struct Utf8Unit {
  std::size_t length;
  bool valid;
};
Utf8Unit first_utf8_unit(std::string_view text);

// `text` with each broken part (as first_utf8_unit cuts it) replaced by one U+FFFD.
std::string utf8_lossy(std::string_view text);

}  // namespace vyn::os
