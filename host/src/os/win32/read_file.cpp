#include "os/read_file.h"

#include <windows.h>

#include "os/error_text.h"
#include "os/win32/handle.h"

namespace vyn::os {

namespace {

Handle open_shared(const std::filesystem::path& path) {
  return Handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Reads until the end, or until more than `limit` bytes came.
Result<std::string> read_all(HANDLE file, std::size_t limit) {
  std::string content;
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) return std::unexpected(os_error(GetLastError()));
    if (n == 0) return content;
    content.append(buffer, n);
    if (content.size() > limit) return std::unexpected(Error{"larger than " + std::to_string(limit) + " bytes"});
  }
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path) {
  const Handle file = open_shared(path);
  if (!file.valid()) return std::unexpected(os_error(GetLastError()));
  return read_all(file.get(), std::string().max_size());
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  const Handle file = open_shared(path);
  if (!file.valid()) return std::unexpected(os_error(GetLastError()));
  // A pipe or a character device behind the name is not a file on disk.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return std::unexpected(Error{"not a regular file"});
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return std::unexpected(os_error(GetLastError()));
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::unexpected(Error{"not a regular file"});
  const auto size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > limit) return std::unexpected(Error{"larger than " + std::to_string(limit) + " bytes"});
  return read_all(file.get(), limit);  // it may grow while it is read
}

}  // namespace vyn::os
