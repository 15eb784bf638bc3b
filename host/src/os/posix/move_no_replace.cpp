/*
 * Moves a file by a rename that refuses an existing target, or by hard link and unlink where that
 * rename is unsupported.
 */
#include "os/posix/move_no_replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace vyn::os {

int rename_no_replace(const char* from, const char* to) {
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int move_no_replace(const std::string& from, const std::string& to, NoReplaceRename rename) {
  if (rename(from.c_str(), to.c_str()) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The link comes first, so the file has a name at every moment.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

}  // namespace vyn::os
