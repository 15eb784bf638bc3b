#include "shell/webview2/icon.h"

namespace vyn::shell::webview2 {

HICON app_icon(HINSTANCE instance, int size) {
  // The resource holds one 256-pixel image; Windows scales it to the size asked for.
  return static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(kAppIconResource), IMAGE_ICON, size, size, LR_SHARED));
}

}  // namespace vyn::shell::webview2
