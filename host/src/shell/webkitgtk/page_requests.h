#pragma once
// What the view does with the page's requests for new windows, other pages and schemes,
// and permissions.
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/webkitgtk/top_frame_filter.h"
#include "shell/window_origin.h"

namespace vyn::shell::webkitgtk {

// `origin` says what the view may show, `top_frame` whether the engine keeps the top frame
// to it; the view keeps both for as long as it lives.
void handle_page_requests(WebKitWebView* view, std::shared_ptr<const ServiceOrigin> origin,
                          std::shared_ptr<const TopFrameFilter> top_frame);

}  // namespace vyn::shell::webkitgtk
