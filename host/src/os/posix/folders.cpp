#include "os/folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "os/error_text.h"

namespace vyn::os {

namespace {

bool is_folder(const std::filesystem::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One mkdir; EEXIST of a folder counts as made, whoever made it. What we make is the
// user's alone, as the XDG base-directory rules ask of the data, config and cache folders:
// the workspace holds the user's projects and the npm cache what the service runs.
int make_one(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return 0;
  const int error = errno;
  if (error == EEXIST && is_folder(folder)) return 0;
  return error;
}

}  // namespace

Result<void> create_folders(const std::filesystem::path& folder) {
  int error = make_one(folder);
  if (error == ENOENT && folder.has_relative_path() && folder.parent_path() != folder) {
    if (auto parent = create_folders(folder.parent_path()); !parent) return parent;
    error = make_one(folder);
  }
  if (error != 0) return std::unexpected(os_error(static_cast<std::uint32_t>(error)));
  return {};
}

}  // namespace vyn::os
