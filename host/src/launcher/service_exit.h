#pragma once
// The text that explains a service which ended before its port opened: its exit status and
// the last lines it wrote on standard error, as the loading page shows them.
#include <cstdint>
#include <string>
#include <string_view>

namespace vyn {

struct ServiceExit {
  enum class Kind { code, signal };
  Kind kind = Kind::code;
  std::uint32_t value = 0;
};

// An exit status as the system's own tools write it: decimal, but the NTSTATUS-style codes
// of 0x80000000 and above as 0x and eight upper-case hex digits (0xC0000005).
std::string exit_code_text(std::uint32_t code);

// The bytes of a tail that lost its start made safe to decode: the partial first line is
// dropped, or when there is only one line, the broken start of its first character.
std::string_view drop_partial_start(std::string_view bytes, bool cut);

// The last non-empty lines (at most 6) of UTF-8 text, each trimmed and without terminal
// escape sequences, joined with " | ", at most 500 characters: a longer text keeps its end
// and gets "…" in front. Empty when nothing visible is left.
std::string stderr_summary(std::string_view utf8);

// "vyn web 已退出（退出码 3）" or "vyn web 已退出（信号 9）", then "：" and the summary
// when there is one.
std::string service_exit_message(const ServiceExit& exit, std::string_view summary);

}  // namespace vyn
