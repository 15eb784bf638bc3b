#pragma once
// Whether a failed web view creation is tried once more. Microsoft's advice for a failed
// CreateCoreWebView2Controller is to wait a moment and try again from a new environment
// (a browser process still starting or just gone). Not worth a second try: E_ABORT (the
// parent window was destroyed, or the creation was cut short by a close), ERROR_INVALID_STATE
// (another process uses the profile folder with other options: that lasts as long as it
// runs), a failure that says the runtime's files are not there, or a window that is gone.
#include <windows.h>

#include <chrono>

namespace vyn::shell::webview2 {

inline constexpr unsigned kWebViewCreationAttempts = 2;
// How long to wait before the second try.
inline constexpr std::chrono::milliseconds kWebViewCreationRetryDelay{500};

// The failure codes of a runtime whose files are missing (uninstalled under a running app).
bool says_runtime_absent(HRESULT hr);

// `attempts`: how many creations were made so far, this failed one included.
bool retry_web_view_creation(HRESULT hr, bool window_open, unsigned attempts);

}  // namespace vyn::shell::webview2
