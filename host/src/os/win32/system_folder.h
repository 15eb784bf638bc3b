#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace vyn::os {

// The Windows system folder (System32 on 64-bit Windows): the one place the launcher takes
// the system's own programs (cmd.exe, taskkill.exe) from. A folder the user downloads
// into, the launcher's own, or one on PATH could hold a program of the same name.
std::optional<std::filesystem::path> system_folder();

// True when the path names a file, not a folder, following links; false on any failure.
bool is_file(const std::filesystem::path& path);

}  // namespace vyn::os
