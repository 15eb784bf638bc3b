/*
 * Reads a whole file into a string, chunk by chunk, and returns the system's error if it cannot be
 * opened or read.
 */
#include "os/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "os/error_text.h"
#include "os/posix/fd.h"

namespace vyn::os {

Result<std::string> read_file(const std::filesystem::path& path) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(os_error(errno));
  std::string content;
  char buffer[4096];
  // Files under /proc report a size of 0, so only reading to the end finds their length.
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));  // a folder fails here with EISDIR
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

}  // namespace vyn::os
