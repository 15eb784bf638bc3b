#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace vyn::os {

// The bytes decoded from `code_page` and encoded as UTF-8; nothing when the system cannot
// decode them (an unknown code page).
std::optional<std::string> code_page_to_utf8(std::string_view bytes, UINT code_page);

}  // namespace vyn::os
