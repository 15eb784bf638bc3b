#pragma once
// Where the launcher lives, where its user's data goes and which port the service gets.
// The optional vyn-web.json in the settings folder (launcher/user_data.h: beside the
// executable, or per user for an installed copy) can change the port; anything unusable in
// it silently gives the default.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "launcher/user_data.h"

namespace vyn {

inline constexpr std::uint16_t kDefaultPort = 18966;
inline constexpr std::string_view kSettingsFileName = "vyn-web.json";
// A settings file is a few bytes; anything larger is not one and is not read.
inline constexpr std::size_t kMaxSettingsFileSize = 1024 * 1024;

struct LaunchSettings {
  std::filesystem::path app_dir;  // folder of the running executable
  std::uint16_t port = kDefaultPort;
  UserData data;                  // the settings file's folder and the service's folders
};

// Stops the program if the executable's path cannot be resolved or has no parent folder.
LaunchSettings load_launch_settings();

// The port a settings text asks for, or the default.
std::uint16_t parse_port_setting(std::string_view text);

// The port of the settings file in `folder`, or the default when it is missing or unusable:
// also when it is anything but a regular file of at most kMaxSettingsFileSize bytes.
std::uint16_t read_port_setting(const std::filesystem::path& folder);

}  // namespace vyn
