#pragma once
// The host name of the loading page's origin. A name under ".localhost" never leaves the
// machine, so the origin is nobody's real site; nothing listens there.
#include <string_view>

namespace vyn::shell {

inline constexpr std::string_view kInternalHost = "vyn.localhost";

// Whether `address` is on that origin, over http or https (the window's definition picks
// one). "http://vyn.localhost.example/" and "http://vyn.localhost:8080/" are other origins.
bool on_internal_origin(std::string_view address);

}  // namespace vyn::shell
