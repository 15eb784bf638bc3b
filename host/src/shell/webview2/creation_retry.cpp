#include "shell/webview2/creation_retry.h"

namespace vyn::shell::webview2 {

bool says_runtime_absent(HRESULT hr) {
  return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
         hr == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
}

bool retry_web_view_creation(HRESULT hr, bool window_open, unsigned attempts) {
  if (hr == E_ABORT || hr == HRESULT_FROM_WIN32(ERROR_INVALID_STATE)) return false;
  return FAILED(hr) && window_open && attempts < kWebViewCreationAttempts && !says_runtime_absent(hr);
}

}  // namespace vyn::shell::webview2
