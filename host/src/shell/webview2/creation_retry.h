#pragma once
// Whether a failed web view creation is tried once more. The runtime can fail for a moment
// (another process holding the profile folder, a browser process still starting); it is not
// worth a second try when the window is gone (the runtime aborts the creation of a closed
// window) or when the failure says the runtime's files are not there.
#include <windows.h>

namespace vyn::shell::webview2 {

inline constexpr unsigned kWebViewCreationAttempts = 2;

// The failure codes of a runtime whose files are missing (uninstalled under a running app).
bool says_runtime_absent(HRESULT hr);

// `attempts`: how many creations were made so far, this failed one included.
bool retry_web_view_creation(HRESULT hr, bool window_open, unsigned attempts);

}  // namespace vyn::shell::webview2
