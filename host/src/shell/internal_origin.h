#pragma once
// The host name of the loading page's origin. A name under ".localhost" never leaves the
// machine, so the origin is nobody's real site; nothing listens there.
#include <string_view>

namespace vyn::shell {

inline constexpr std::string_view kInternalHost = "vyn.localhost";

}  // namespace vyn::shell
