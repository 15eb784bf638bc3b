#include "launcher/settings.h"

#include "os/exe_path.h"
#include "os/fatal.h"
#include "os/read_file.h"

namespace vyn {

std::uint16_t read_port_setting(const std::filesystem::path& folder) {
  const auto text = os::read_regular_file(folder / kSettingsFileName, kMaxSettingsFileSize);
  return text ? parse_port_setting(*text) : kDefaultPort;
}

LaunchSettings load_launch_settings() {
  const auto exe = os::current_exe_path();
  if (!exe) os::fatal("cannot resolve current exe path: " + exe.error().message);
  if (!exe->has_parent_path()) os::fatal("exe has no parent dir");
  LaunchSettings settings{exe->parent_path(), kDefaultPort, {}};
  settings.data = user_data(settings.app_dir);
  settings.port = read_port_setting(settings.data.settings_dir);
  return settings;
}

}  // namespace vyn
