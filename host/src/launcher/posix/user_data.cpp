// The package's marker decides; the home folder for the XDG defaults is $HOME when it is
// absolute, else the user database's entry, as GLib and most desktop programs do.
#include "launcher/user_data.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vyn {

namespace {

std::filesystem::path home_folder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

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
  if (auto per_user = xdg_user_data(env, home_folder())) return *per_user;
  return portable_user_data(app_dir);
}

}  // namespace vyn
