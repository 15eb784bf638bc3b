#include "os/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/error_text.h"
#include "os/posix/fd.h"

namespace vyn::os {

namespace {

// Reads until the end, or until more than `limit` bytes came.
Result<std::string> read_all(int fd, std::size_t limit) {
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return content;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));  // a folder fails here with EISDIR
    }
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > limit) return std::unexpected(Error{"larger than " + std::to_string(limit) + " bytes"});
  }
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(os_error(errno));
  return read_all(fd.get(), std::string().max_size());
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  // Looked at before opening, since opening alone can block (a FIFO) or act (some devices).
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return std::unexpected(os_error(errno));
  if (!S_ISREG(before.st_mode)) return std::unexpected(Error{"not a regular file"});
  // It may have been replaced since: O_NONBLOCK keeps the open from waiting, and fstat
  // checks what was really opened.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::unexpected(os_error(errno));
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return std::unexpected(os_error(errno));
  if (!S_ISREG(opened.st_mode)) return std::unexpected(Error{"not a regular file"});
  if (static_cast<std::uintmax_t>(opened.st_size) > limit)
    return std::unexpected(Error{"larger than " + std::to_string(limit) + " bytes"});
  return read_all(fd.get(), limit);  // it may grow while it is read
}

}  // namespace vyn::os
