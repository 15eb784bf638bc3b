#include "shell/webview2/environment.h"

#include "os/error_text.h"
#include "os/win32/wide.h"
#include "shell/webview2/com.h"

namespace vyn::shell::webview2 {
namespace {

Error cannot_start(std::string why) {
  return Error{"The Microsoft Edge WebView2 Runtime could not be started: " + std::move(why)};
}

}  // namespace

Result<void> start_environment(const RuntimeEntry& entry, const std::filesystem::path& profile_folder,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // Never unloaded: the runtime's objects live in it until the process ends.
  HMODULE dll = LoadLibraryExW(entry.dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!dll) {
    const DWORD error = GetLastError();
    return std::unexpected(cannot_start(os::to_utf8(entry.dll.wstring()) + ": " + os::error_text(error)));
  }

  HRESULT hr = E_FAIL;
  if (entry.kind == RuntimeEntry::Kind::loader_dll) {
    auto create = reinterpret_cast<CreateEnvironmentWithOptionsFn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "CreateCoreWebView2EnvironmentWithOptions")));
    if (!create) return std::unexpected(cannot_start(os::to_utf8(entry.dll.wstring()) + " is not a WebView2 loader"));
    hr = create(nullptr, profile_folder.c_str(), nullptr, handler);
    // The loader's own answer when it finds no runtime on the machine.
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return std::unexpected(Error{missing_runtime_message()});
  } else {
    auto create = reinterpret_cast<CreateEnvironmentInternalFn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "CreateWebViewEnvironmentWithOptionsInternal")));
    if (!create) return std::unexpected(cannot_start(os::to_utf8(entry.dll.wstring()) + " lacks its environment entry point"));
    constexpr int kInstalledRuntime = 0;
    hr = create(1, kInstalledRuntime, profile_folder.c_str(), nullptr, handler);
  }
  if (FAILED(hr)) return std::unexpected(cannot_start(hresult_text(hr)));
  return {};
}

}  // namespace vyn::shell::webview2
