#pragma once
// The web view's profile folder (cookies, storage, cache), kept from run to run: the
// application's identifier inside the user's local application-data folder.
#include <filesystem>
#include <string_view>

#include "error.h"

namespace vyn::shell::webview2 {

Result<std::filesystem::path> profile_folder(std::string_view identifier);

}  // namespace vyn::shell::webview2
