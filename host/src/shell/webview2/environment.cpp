#include "shell/webview2/environment.h"

#include "os/error_text.h"
#include "os/win32/handle.h"
#include "os/win32/wide.h"
#include "shell/webview2/com.h"

namespace vyn::shell::webview2 {
namespace {

Error cannot_start(std::string why) {
  return Error{"The Microsoft Edge WebView2 Runtime could not be started: " + std::move(why)};
}

}  // namespace

HMODULE load_quietly(const std::filesystem::path& dll) {
  // A file that is no DLL for this machine would otherwise raise Windows' modal "Bad Image"
  // box before the load fails; the thread's error mode keeps the failure to the return
  // value. Only for this thread and this call: the mode before is put back.
  DWORD before = 0;
  const bool quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &before);
  // What the DLL itself needs is looked for in its own folder and the system's only, never
  // in the current folder or on PATH. `dll` is a full path, as these flags require.
  HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  const DWORD error = GetLastError();
  if (quiet) SetThreadErrorMode(before, nullptr);
  SetLastError(error);
  return module;
}

Result<void> start_environment(const std::vector<RuntimeEntry>& entries, const std::filesystem::path& profile_folder,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  for (const auto& entry : entries) {
    const bool loader = entry.kind == RuntimeEntry::Kind::loader_dll;
    const std::string name = os::to_utf8(entry.dll.wstring());
    os::Module dll(load_quietly(entry.dll));
    if (!dll) {
      const DWORD error = GetLastError();
      if (loader) continue;
      return std::unexpected(cannot_start(name + ": " + os::error_text(error)));
    }

    HRESULT hr = E_FAIL;
    if (loader) {
      auto create = reinterpret_cast<CreateEnvironmentWithOptionsFn>(
          reinterpret_cast<void*>(GetProcAddress(dll.get(), "CreateCoreWebView2EnvironmentWithOptions")));
      if (!create) continue;  // a DLL of that name, but no loader
      hr = create(nullptr, profile_folder.c_str(), nullptr, handler);
      // The loader's own answer when it finds no runtime on the machine.
      if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return std::unexpected(Error{missing_runtime_message()});
    } else {
      auto create = reinterpret_cast<CreateEnvironmentInternalFn>(
          reinterpret_cast<void*>(GetProcAddress(dll.get(), "CreateWebViewEnvironmentWithOptionsInternal")));
      if (!create) return std::unexpected(cannot_start(name + " lacks its environment entry point"));
      constexpr int kInstalledRuntime = 0;
      hr = create(true, kInstalledRuntime, profile_folder.c_str(), nullptr, handler);
    }
    // Never unloaded: the runtime's objects live in it until the process ends.
    dll.release();
    if (FAILED(hr)) return std::unexpected(cannot_start(hresult_text(hr)));
    return {};
  }
  // Every entry was passed over: there was only a loader, and it was none.
  return std::unexpected(Error{missing_runtime_message()});
}

}  // namespace vyn::shell::webview2
