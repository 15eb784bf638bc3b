#pragma once
#include <string>
#include <string_view>

namespace vyn {

// What the service wrote, as UTF-8: valid UTF-8 as it is; anything else decoded from the
// console code page where the system has one, otherwise with U+FFFD for each broken byte.
std::string service_text_to_utf8(std::string_view bytes);

}  // namespace vyn
