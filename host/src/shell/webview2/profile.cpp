#include "shell/webview2/profile.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "os/win32/wide.h"
#include "shell/webview2/com.h"

namespace vyn::shell::webview2 {

Result<std::filesystem::path> profile_folder(std::string_view identifier) {
  wchar_t* local = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local);
  if (FAILED(hr)) {
    CoTaskMemFree(local);
    return std::unexpected(Error{"the local application-data folder is unknown: " + hresult_text(hr)});
  }
  std::filesystem::path folder(local);
  CoTaskMemFree(local);
  return folder / os::to_wide(identifier);
}

}  // namespace vyn::shell::webview2
