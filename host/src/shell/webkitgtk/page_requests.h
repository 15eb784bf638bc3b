#pragma once
// What the view does with the page's requests for new windows, file: pages and permissions.
#include <webkit2/webkit2.h>

namespace vyn::shell::webkitgtk {

void handle_page_requests(WebKitWebView* view);

}  // namespace vyn::shell::webkitgtk
