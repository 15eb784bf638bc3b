#pragma once
// The style the loading page asks for that WebKitGTK knows only in another spelling.
#include <webkit2/webkit2.h>

#include <string>

#include "shell/webkitgtk/gobject.h"

namespace vyn::shell::webkitgtk {

// A user content manager whose one style sheet makes pages of `internal_origin` (the
// loading page's "http://<host>/") unselectable, as their own CSS asks.
GObjectPtr<WebKitUserContentManager> internal_page_content(const std::string& internal_origin);

}  // namespace vyn::shell::webkitgtk
