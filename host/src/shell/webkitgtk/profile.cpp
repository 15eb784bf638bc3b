#include "shell/webkitgtk/profile.h"

#include <glib.h>

#include <cerrno>

#include "os/error_text.h"

namespace vyn::shell::webkitgtk {

// GLib already follows the XDG rule: $XDG_DATA_HOME when set, else ~/.local/share.
Result<std::string> profile_folder(std::string_view identifier) {
  std::string dir = std::string(g_get_user_data_dir()) + "/" + std::string(identifier);
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
    return std::unexpected(Error{"the profile folder " + dir + " cannot be created: " +
                                 os::error_text(static_cast<std::uint32_t>(errno))});
  return dir;
}

}  // namespace vyn::shell::webkitgtk
