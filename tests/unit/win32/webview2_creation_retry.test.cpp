// A failed web view creation is tried once more, unless its window is gone, the runtime
// is missing, or the failure is one Microsoft says not to retry.
#include "shell/webview2/creation_retry.h"

#include <gtest/gtest.h>

namespace vyn::shell::webview2 {
namespace {

TEST(WebViewCreationRetry, OnceForAPassingFailureWhileTheWindowIsOpen) {
  const struct {
    HRESULT hr;
    bool window_open;
    unsigned attempts;
    bool retry;
  } cases[] = {
      {E_FAIL, true, 1, true},
      {E_UNEXPECTED, true, 1, true},
      {HRESULT_FROM_WIN32(ERROR_NOT_FOUND), true, 1, true},
      {E_FAIL, true, 2, false},                                  // the second failure is reported
      // The profile folder is in use by another process with other options: that lasts.
      {HRESULT_FROM_WIN32(ERROR_INVALID_STATE), true, 1, false},
      // Aborted (the parent window destroyed, or a close): never tried again.
      {E_ABORT, true, 1, false},
      {E_ABORT, false, 1, false},                                // the abort of a closed window
      {E_FAIL, false, 1, false},
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), true, 1, false},  // the runtime is gone
      {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), true, 1, false},
      {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), true, 1, false},
      {S_OK, true, 1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(retry_web_view_creation(c.hr, c.window_open, c.attempts), c.retry)
        << std::hex << static_cast<unsigned long>(c.hr) << std::dec << " open=" << c.window_open
        << " attempts=" << c.attempts;
}

}  // namespace
}  // namespace vyn::shell::webview2
