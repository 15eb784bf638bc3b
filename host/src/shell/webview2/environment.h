#pragma once
// Starting a WebView2 environment through whichever runtime entry was found.
#include <filesystem>

#include "error.h"
#include "shell/webview2/abi.h"
#include "shell/webview2/runtime_locator.h"

namespace vyn::shell::webview2 {

// Loads the entry's DLL (it stays loaded for the rest of the run) and asks it to create an
// environment whose profile lives in `profile_folder`. The handler is called later, on this
// thread, from its message loop. The error is meant for the user.
Result<void> start_environment(const RuntimeEntry& entry, const std::filesystem::path& profile_folder,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace vyn::shell::webview2
