#include "os/posix/download_folder.h"

#include <sys/stat.h>

namespace vyn::os {
namespace {

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::optional<std::filesystem::path> download_folder(const std::filesystem::path& home,
                                                     const std::filesystem::path& configured) {
  std::filesystem::path folder = configured.empty() ? home / "Downloads" : configured;
  if (same_folder(folder, home)) folder = home / "Downloads";
  // ~/Downloads a link to home: there is no folder of its own to save into.
  if (same_folder(folder, home)) return std::nullopt;
  return folder;
}

}  // namespace vyn::os
