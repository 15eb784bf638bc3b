#pragma once
// Where the web view keeps cookies, storage and caches from one run to the next.
#include <string>
#include <string_view>

#include "error.h"

namespace vyn::shell::webkitgtk {

// The web view's data folder for this identifier: $XDG_DATA_HOME (or ~/.local/share)
// joined with the identifier, created if missing.
Result<std::string> profile_folder(std::string_view identifier);

}  // namespace vyn::shell::webkitgtk
