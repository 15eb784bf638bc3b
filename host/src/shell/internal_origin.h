#pragma once
// The loading page's origin: http on a name under ".localhost", which never leaves the
// machine, so the origin is nobody's real site. Both engines serve it over http only
// (WebView2 answers requests of that scheme; WebKitGTK is given it as the page's base):
// the same name over https would be a request to whatever listens on the loopback.
#include <string_view>

namespace vyn::shell {

inline constexpr std::string_view kInternalHost = "vyn.localhost";

// Whether `address` is on that origin. "https://vyn.localhost/",
// "http://vyn.localhost.example/" and "http://vyn.localhost:8080/" are other origins.
bool on_internal_origin(std::string_view address);

}  // namespace vyn::shell
