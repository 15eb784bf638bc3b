// What the machine offers the web engine to draw with, and the rule of shell/compositing.h
// applied to a web view's settings.
#include <dirent.h>
#include <unistd.h>

#include <array>
#include <string_view>
#include <vector>

#include "os/environment.h"
#include "shell/compositing.h"
#include "shell/webkitgtk/compositing.h"

namespace vyn::shell::webkitgtk {
namespace {

// The kernel driver's name is the last part of the device's "driver" link in sysfs.
std::string driver_of(const std::string& node) {
  const std::string link = "/sys/class/drm/" + node + "/device/driver";
  std::array<char, 256> target{};
  const auto length = readlink(link.c_str(), target.data(), target.size() - 1);
  if (length <= 0) return {};
  const std::string_view path(target.data(), static_cast<std::size_t>(length));
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::vector<RenderNode> render_nodes() {
  std::vector<RenderNode> nodes;
  DIR* dri = opendir("/dev/dri");
  if (!dri) return nodes;
  while (const dirent* entry = readdir(dri)) {
    const std::string_view name(entry->d_name);
    if (!name.starts_with("renderD")) continue;
    const std::string path = "/dev/dri/" + std::string(name);
    nodes.push_back({std::string(name), driver_of(std::string(name)), access(path.c_str(), R_OK | W_OK) == 0});
  }
  closedir(dri);
  return nodes;
}

}  // namespace

void apply_compositing_rule(WebKitSettings* settings) {
  if (shell::choose_compositing(os::current_environment(), render_nodes()) == Compositing::off)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace vyn::shell::webkitgtk
