// The package's marker decides; the XDG defaults are under os::home_folder().
#include "launcher/user_data.h"

#include <sys/stat.h>

#include <cstdlib>

namespace vyn {

namespace {

bool installed_by_package(const std::filesystem::path& app_dir) {
  struct stat st{};
  return ::lstat((app_dir / kInstalledMarker).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

UserData user_data(const std::filesystem::path& app_dir) {
  if (!installed_by_package(app_dir)) return portable_user_data(app_dir);
  const EnvLookup env = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  if (auto per_user = xdg_user_data(env, os::home_folder())) return *per_user;
  return portable_user_data(app_dir);
}

}  // namespace vyn
