#include "os/win32/system_folder.h"

#include <windows.h>

#include <string>

#include "os/win32/handle.h"

namespace vyn::os {

namespace {

template <class Get>
std::optional<std::filesystem::path> folder_from(Get get) {
  std::wstring buffer(MAX_PATH, L'\0');
  UINT n = get(buffer.data(), static_cast<UINT>(buffer.size()));
  if (n > buffer.size()) {
    buffer.resize(n);
    n = get(buffer.data(), static_cast<UINT>(buffer.size()));
  }
  if (n == 0 || n > buffer.size()) return std::nullopt;
  buffer.resize(n);
  return std::filesystem::path(buffer);
}

}  // namespace

std::optional<std::filesystem::path> system_folder() {
  return folder_from([](wchar_t* b, UINT n) { return GetSystemDirectoryW(b, n); });
}

bool is_file(const std::filesystem::path& path) {
  // Opening the path follows links, so the attributes are those of the target. No access
  // is asked for, which any file allows.
  Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return false;
  return !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}


}  // namespace vyn::os
