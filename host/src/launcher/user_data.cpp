#include "launcher/user_data.h"

#include "launcher/service_command.h"

namespace vyn {

UserData portable_user_data(const std::filesystem::path& app_dir) {
  return {app_dir, app_dir / kWorkspaceFolder, app_dir / kVynHomeFolder, app_dir / kNpmCacheFolder};
}

std::optional<UserData> xdg_user_data(const EnvLookup& env, const std::filesystem::path& home) {
  const auto config = os::xdg_base_folder(env, "XDG_CONFIG_HOME", home, ".config");
  const auto data = os::xdg_base_folder(env, "XDG_DATA_HOME", home, ".local/share");
  const auto cache = os::xdg_base_folder(env, "XDG_CACHE_HOME", home, ".cache");
  if (!config || !data || !cache) return std::nullopt;
  const auto own_data = *data / kUserDataFolder;
  return UserData{*config / kUserDataFolder, own_data / kWorkspaceFolder, own_data / kVynHomeFolder,
                  *cache / kUserDataFolder / "npm-cache"};
}

}  // namespace vyn
