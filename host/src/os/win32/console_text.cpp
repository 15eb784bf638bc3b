#include "os/console_text.h"

#include "os/win32/code_page.h"

namespace vyn::os {

std::optional<std::string> code_page_to_utf8(std::string_view bytes, UINT code_page) {
  if (bytes.empty()) return std::string();
  const int size = static_cast<int>(bytes.size());
  const int wide_length = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  if (wide_length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), wide_length);
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, text.data(), length, nullptr, nullptr);
  return text;
}

// cmd.exe writes its own messages in the OEM code page (GBK on a Chinese system, 437 or
// 850 on many others), not in the ANSI one.
std::optional<std::string> console_code_page_to_utf8(std::string_view bytes) {
  return code_page_to_utf8(bytes, CP_OEMCP);
}

}  // namespace vyn::os
