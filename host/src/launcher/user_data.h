#pragma once
// Where the settings file and the service's folders are. A portable folder keeps them
// beside the launcher. A copy installed by the Linux package sits in a folder its users
// cannot write, so it keeps them per user, under the XDG base folders:
//
//   settings file  $XDG_CONFIG_HOME/vyn-web/vyn-web.json   (default ~/.config)
//   workspace      $XDG_DATA_HOME/vyn-web/workspace        (default ~/.local/share)
//   vyn-home       $XDG_DATA_HOME/vyn-web/vyn-home
//   npm cache      $XDG_CACHE_HOME/vyn-web/npm-cache       (default ~/.cache)
//
// A variable counts only when it holds an absolute path; the XDG rule ignores any other
// value. Which of the two a copy is depends on the marker file kInstalledMarker beside the
// launcher, which only the package installs: never on what the user may write, so root
// running a portable folder still keeps its data there.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "os/xdg_folders.h"

namespace vyn {

inline constexpr std::string_view kInstalledMarker = "installed-by-package";
inline constexpr std::string_view kUserDataFolder = "vyn-web";

struct UserData {
  std::filesystem::path settings_dir;  // holds vyn-web.json
  std::filesystem::path workspace;     // the service's working folder, created before a start
  std::filesystem::path vyn_home;      // VYN_HOME
  std::filesystem::path npm_cache;     // npm_config_cache
};

// Everything beside the launcher, under the fixed names of service_command.h.
UserData portable_user_data(const std::filesystem::path& app_dir);

using EnvLookup = os::EnvLookup;

// The per-user folders by the XDG rule; `home` is the user's home folder, used for the
// defaults. Nothing when a folder is needed and neither its variable nor `home` is absolute.
std::optional<UserData> xdg_user_data(const EnvLookup& env, const std::filesystem::path& home);

// This copy's folders: portable, or per user when the package's marker is beside the
// launcher. An installed copy with no usable home falls back to the portable folders,
// where the start then fails with the system's own error.
UserData user_data(const std::filesystem::path& app_dir);

}  // namespace vyn
