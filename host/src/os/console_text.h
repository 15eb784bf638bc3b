#pragma once
// Text that a child wrote to a console stream is not always UTF-8: on Windows the command
// interpreter and older tools write in the console's OEM code page.
#include <optional>
#include <string>
#include <string_view>

namespace vyn::os {

// The bytes decoded from this system's console code page and encoded as UTF-8; nothing
// where the system has no such code page (POSIX: text is UTF-8 or it is broken).
std::optional<std::string> console_code_page_to_utf8(std::string_view bytes);

}  // namespace vyn::os
