#include "os/xdg_folders.h"

namespace vyn::os {

std::optional<std::filesystem::path> xdg_base_folder(const EnvLookup& env, std::string_view variable,
                                                     const std::filesystem::path& home, std::string_view fallback) {
  if (auto value = env(variable)) {
    std::filesystem::path path(*value);
    if (path.is_absolute()) return path;
  }
  if (!home.is_absolute()) return std::nullopt;
  return home / fallback;
}

}  // namespace vyn::os
