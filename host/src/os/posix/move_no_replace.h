#pragma once
// Moving a finished file to its name without ever replacing what is there: the user's own
// file of that name must survive a download.
#include <string>

namespace vyn::os {

// One attempt at the move that refuses an existing target: 0, or -1 with errno set.
using NoReplaceRename = int (*)(const char* from, const char* to);

// renameat2 with RENAME_NOREPLACE.
int rename_no_replace(const char* from, const char* to);

// 0 once `from` is at `to`, else the error (EEXIST when `to` exists; both then stay as
// they were). A file system without RENAME_NOREPLACE answers EINVAL (ENOSYS on an old
// kernel); a hard link, which refuses an existing name as well, then does the move.
// `rename` is the first attempt, replaceable to reach that fallback where every file
// system at hand has the flag.
int move_no_replace(const std::string& from, const std::string& to, NoReplaceRename rename = rename_no_replace);

}  // namespace vyn::os
