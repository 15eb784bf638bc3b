#pragma once
// Why npm gave up, as its own error report says: whether the registry could not be
// reached (then the package may still start from npm's cache) or the cache was all there
// was and it held nothing.
#include <optional>
#include <string>
#include <string_view>

namespace vyn {

// The code of npm's last error report in `text` (its standard error): the word after
// "npm error code " (npm 10 and later) or "npm ERR! code " (earlier) at a line's start.
std::optional<std::string> npm_error_code(std::string_view text);

// Codes that say the registry could not be reached: the system's socket and name-lookup
// errors, npm's own network time-outs, and a gateway or proxy between us and the registry
// that answered in its place (502, 503, 504).
bool is_unreachable_registry(std::string_view code);

// What npm says in offline mode when its cache does not hold what was asked for.
inline constexpr std::string_view kNotCached = "ENOTCACHED";

}  // namespace vyn
