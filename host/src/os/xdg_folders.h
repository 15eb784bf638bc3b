#pragma once
// The XDG base folders ($XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_CACHE_HOME). A variable
// counts only when it holds an absolute path, as the XDG rule says; any other value is
// ignored for the default under the user's home. One rule for everything kept per user,
// the launcher's folders and the web engine's profile alike, so that nothing depends on the
// folder the program was started from.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vyn::os {

// The value of an environment variable, or nothing when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// $variable when it is absolute, else `home` joined with `fallback` (".local/share" and
// the like); nothing when neither is absolute.
std::optional<std::filesystem::path> xdg_base_folder(const EnvLookup& env, std::string_view variable,
                                                     const std::filesystem::path& home, std::string_view fallback);

#ifndef _WIN32
// The user's home: $HOME when it is absolute, else the user database's entry, as GLib and
// most desktop programs do; empty when there is none.
std::filesystem::path home_folder();

// xdg_base_folder from this process's environment and home_folder().
std::optional<std::filesystem::path> xdg_base_folder(std::string_view variable, std::string_view fallback);
#endif

}  // namespace vyn::os
