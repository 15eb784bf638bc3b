#include "shell/webview2/com.h"

#include <cstdio>

#include "os/win32/system_message.h"

namespace vyn::shell::webview2 {

std::string hresult_text(HRESULT hr) {
  char code[32];
  std::snprintf(code, sizeof code, " (HRESULT 0x%08lX)", static_cast<unsigned long>(hr));
  return os::system_message(static_cast<std::uint32_t>(hr)).value_or("unknown error") + code;
}

}  // namespace vyn::shell::webview2
