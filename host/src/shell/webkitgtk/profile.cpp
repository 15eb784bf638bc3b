#include "shell/webkitgtk/profile.h"

#include <glib.h>

#include <cerrno>

#include "os/error_text.h"
#include "os/xdg_folders.h"

namespace vyn::shell::webkitgtk {

// The launcher's own XDG rule, not GLib's g_get_user_data_dir(), which takes a relative
// $XDG_DATA_HOME as it is: the logins kept here would then depend on the folder the app was
// started from.
Result<std::string> profile_folder(std::string_view identifier) {
  const auto data = os::xdg_base_folder("XDG_DATA_HOME", ".local/share");
  if (!data)
    return std::unexpected(Error{"no folder for the web view's data: neither $XDG_DATA_HOME nor the home folder is an "
                                 "absolute path"});
  std::string dir = (*data / identifier).string();
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
    return std::unexpected(Error{"the profile folder " + dir + " cannot be created: " +
                                 os::error_text(static_cast<std::uint32_t>(errno))});
  return dir;
}

}  // namespace vyn::shell::webkitgtk
