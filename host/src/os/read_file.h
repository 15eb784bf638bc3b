#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

#include "error.h"

namespace vyn::os {

// The whole file, opened read-only while letting others read, write and delete it.
Result<std::string> read_file(const std::filesystem::path& path);

// The whole file, only when it is a regular file of at most `limit` bytes. Anything else (a
// folder, a FIFO, a device, a socket, a larger file) is refused at once: nothing here waits
// for a writer or reads more than `limit` + 1 bytes.
Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace vyn::os
