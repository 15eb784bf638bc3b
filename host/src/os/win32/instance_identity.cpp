#include "os/instance_identity.h"

#include <windows.h>
#include <sddl.h>

#include <vector>

#include "os/error_text.h"
#include "os/win32/handle.h"
#include "os/win32/wide.h"

namespace vyn::os {
namespace {

Error last_error() { return os_error(GetLastError()); }

// The final path names a folder by its volume's drive letter and its long names, after
// every junction and symbolic link; "\\?\" and "\\?\UNC\" are only its long-path prefix.
std::wstring without_long_path_prefix(std::wstring path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\" + path.substr(7);
  if (path.starts_with(L"\\\\?\\")) return path.substr(4);
  return path;
}

// NTFS compares names through its upper-case table; the invariant locale's upper case is
// the closest the API offers, and it is the same for every user and system language.
Result<std::wstring> upper_case(const std::wstring& text) {
  const int length = static_cast<int>(text.size());
  if (length == 0) return text;
  std::wstring folded(text.size(), L'\0');
  const int written = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), length, folded.data(),
                                    length, nullptr, nullptr, 0);
  if (written != length) return std::unexpected(last_error());
  return folded;
}

}  // namespace

Result<std::string> canonical_folder(const std::filesystem::path& folder) {
  const Handle handle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return std::unexpected(last_error());
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD needed = GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (needed == 0) return std::unexpected(last_error());
    if (needed < buffer.size()) {
      auto folded = upper_case(without_long_path_prefix(std::wstring(buffer.data(), needed)));
      if (!folded) return std::unexpected(folded.error());
      return to_utf8(*folded);
    }
    buffer.resize(needed + 1);
  }
}

Result<std::string> current_user() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::unexpected(last_error());
  const Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
    return std::unexpected(last_error());
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
    return std::unexpected(last_error());
  std::string sid = to_utf8(text);
  LocalFree(text);
  return sid;
}

}  // namespace vyn::os
