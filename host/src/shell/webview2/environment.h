#pragma once
// Starting a WebView2 environment through whichever runtime entry was found.
#include <windows.h>

#include <filesystem>
#include <vector>

#include "error.h"
#include "shell/webview2/abi.h"
#include "shell/webview2/runtime_locator.h"

namespace vyn::shell::webview2 {

// LoadLibraryEx of a DLL by its full path, its own dependencies searched for in its folder
// and the system folder only, with the thread's error mode set so that no system error box
// (a "Bad Image" for a file that is no DLL) can appear; GetLastError tells why it failed.
HMODULE load_quietly(const std::filesystem::path& dll);

// Loads the first usable entry's DLL (it stays loaded for the rest of the run) and asks it
// to create an environment whose profile lives in `profile_folder`. A loader that cannot be
// loaded or lacks the loader's export is passed over for the next entry. The handler is
// called later, on this thread, from its message loop. The error is meant for the user.
Result<void> start_environment(const std::vector<RuntimeEntry>& entries, const std::filesystem::path& profile_folder,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace vyn::shell::webview2
