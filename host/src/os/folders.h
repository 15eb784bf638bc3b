#pragma once
#include <filesystem>

#include "error.h"

namespace vyn::os {

// Creates the folder and any missing parents, those it makes for this user only (POSIX mode
// 0700; Windows: as the parent allows). A folder that is already there (or that
// someone else creates meanwhile) is success; a file of that name is the system's
// already-exists error.
Result<void> create_folders(const std::filesystem::path& folder);

}  // namespace vyn::os
