#pragma once
// The network proxies the web engine uses.
#include <webkit2/webkit2.h>

namespace vyn::shell::webkitgtk {

// Gives WebKit the environment's proxies with the loopback exempted, when there are any.
void apply_proxy_environment(WebKitWebsiteDataManager* data);

}  // namespace vyn::shell::webkitgtk
