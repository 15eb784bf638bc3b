#include "os/win32/find_program.h"

#include <windows.h>

#include <string>
#include <vector>

#include "os/command_line.h"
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

std::wstring path_variable() {
  const DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(L"PATH", value.data(), n);
  value.resize(got < n ? got : 0);
  return value;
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

std::optional<std::filesystem::path> find_program(const std::optional<std::filesystem::path>& launcher_dir,
                                                  std::wstring_view file_name) {
  std::vector<std::filesystem::path> folders;
  if (launcher_dir) folders.push_back(*launcher_dir);
  if (auto system = system_folder()) folders.push_back(*system);
  if (auto windows = folder_from([](wchar_t* b, UINT n) { return GetWindowsDirectoryW(b, n); }))
    folders.push_back(*windows);
  const auto path = path_variable();
  for (auto& folder : split_search_path<wchar_t>(path, PathListStyle::windows)) folders.emplace_back(std::move(folder));
  for (const auto& folder : folders) {
    auto candidate = folder / file_name;
    if (is_file(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace vyn::os
