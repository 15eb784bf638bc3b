#include "launcher/user_data.h"

#include "launcher/service_command.h"

namespace vyn {

UserData portable_user_data(const std::filesystem::path& app_dir) {
  return {app_dir, app_dir / kWorkspaceFolder, app_dir / kVynHomeFolder, app_dir / kNpmCacheFolder};
}

namespace {

// $name when it is absolute, else `home` joined with the default.
std::optional<std::filesystem::path> base_folder(const EnvLookup& env, std::string_view name,
                                                 const std::filesystem::path& home, std::string_view fallback) {
  if (auto value = env(name)) {
    std::filesystem::path path(*value);
    if (path.is_absolute()) return path;
  }
  if (!home.is_absolute()) return std::nullopt;
  return home / fallback;
}

}  // namespace

std::optional<UserData> xdg_user_data(const EnvLookup& env, const std::filesystem::path& home) {
  const auto config = base_folder(env, "XDG_CONFIG_HOME", home, ".config");
  const auto data = base_folder(env, "XDG_DATA_HOME", home, ".local/share");
  const auto cache = base_folder(env, "XDG_CACHE_HOME", home, ".cache");
  if (!config || !data || !cache) return std::nullopt;
  const auto own_data = *data / kUserDataFolder;
  return UserData{*config / kUserDataFolder, own_data / kWorkspaceFolder, own_data / kVynHomeFolder,
                  *cache / kUserDataFolder / "npm-cache"};
}

}  // namespace vyn
