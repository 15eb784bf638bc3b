#include "os/console_text.h"

namespace vyn::os {

std::optional<std::string> console_code_page_to_utf8(std::string_view) { return std::nullopt; }

}  // namespace vyn::os
