#pragma once
// What makes two starts "the same launcher": the folder, as one spelling per folder, and
// the user who starts it.
#include <filesystem>
#include <string>

#include "error.h"

namespace vyn::os {

// The folder with every link, "." and ".." resolved, as UTF-8. On Windows also in one
// letter case (paths there ignore case; kernel object names do not), with the volume's
// drive-letter form and long names; on POSIX the case is kept, as paths keep it.
Result<std::string> canonical_folder(const std::filesystem::path& folder);

// The user running this process: the numeric uid on POSIX, the SID string on Windows.
Result<std::string> current_user();

}  // namespace vyn::os
