#include "launcher/npm_failure.h"

#include <algorithm>
#include <array>

namespace vyn {

namespace {

constexpr std::array<std::string_view, 2> kCodeLines = {"npm error code ", "npm ERR! code "};

// Node.js's socket and lookup errors, the time-outs of npm's HTTP agent (ECONNECTIONTIMEOUT,
// EIDLETIMEOUT, ERESPONSETIMEOUT, ETRANSFERTIMEOUT) and of its fetch (FETCH_ERROR, "network
// timeout at: ..."), and the gateway statuses npm reports as E<status>.
constexpr std::array<std::string_view, 21> kUnreachable = {
    "ECONNREFUSED", "ECONNRESET", "ECONNABORTED", "EPIPE", "ENOTFOUND", "EAI_AGAIN", "EAI_FAIL",
    "ETIMEDOUT", "ESOCKETTIMEDOUT", "EHOSTUNREACH", "EHOSTDOWN", "ENETUNREACH", "ENETDOWN",
    "ECONNECTIONTIMEOUT", "EIDLETIMEOUT", "ERESPONSETIMEOUT", "ETRANSFERTIMEOUT", "FETCH_ERROR",
    "E502", "E503", "E504",
};

}  // namespace

std::optional<std::string> npm_error_code(std::string_view text) {
  std::optional<std::string> found;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const auto line = text.substr(start, end - start);
    for (const auto prefix : kCodeLines) {
      if (!line.starts_with(prefix)) continue;
      auto code = line.substr(prefix.size());
      code = code.substr(0, code.find_first_of(" \t\r"));
      if (!code.empty()) found = std::string(code);
    }
    start = end + 1;
  }
  return found;
}

bool is_unreachable_registry(std::string_view code) { return std::ranges::find(kUnreachable, code) != kUnreachable.end(); }

}  // namespace vyn
