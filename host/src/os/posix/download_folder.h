#pragma once
// Where the Linux window saves a page's downloads: the user's download folder, never the
// home folder itself, where a page's file would land among the files that programs read
// from there (a shell's start-up files, a program's dot folders).
#include <filesystem>
#include <optional>

namespace vyn::os {

// `configured` ($XDG_DOWNLOAD_DIR from user-dirs.dirs, empty when the user has none) unless
// it is the home folder, else `home`/Downloads unless that is the home folder too (a link
// to it): nothing then. Folders are compared as the file system resolves them; one that
// does not exist yet is not the home folder.
std::optional<std::filesystem::path> download_folder(const std::filesystem::path& home,
                                                     const std::filesystem::path& configured);

}  // namespace vyn::os
