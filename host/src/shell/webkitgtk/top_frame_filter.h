#pragma once
// Keeps the window's own page (the top frame) on the origins it may show while frames
// load any web page, as in a browser (pages embed maps and videos).
//
// WebKitGTK's decide-policy asks the same question for the top frame and for every frame
// in it, and does not say which one a navigation is for. A content rule list does know:
// its "top-frame" load context matches the top frame's document loads only, redirects
// included, and the engine checks it before the request leaves. So the rule list stops the
// top frame, and decide-policy keeps only what it can judge alone (schemes, clicks). A
// load it stops fails with `blocked_top_frame_load`, the page that was shown stays.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/webkitgtk/gobject.h"

namespace vyn::shell::webkitgtk {

// The rule list: the top frame's documents only on the internal origin and, unless the
// port is 0, on http://127.0.0.1:<port> (and blob: addresses made there).
std::string top_frame_rules(std::uint16_t service_port);

// Whether a load failed because the rule list stopped it (not the engine's error to show).
bool blocked_top_frame_load(const GError* error);

// The compiled rule list, added to every view's content manager. UI thread only.
class TopFrameFilter {
 public:
  // Compiles the rules for `service_port` into `store_dir` (the engine's own format, kept
  // in the profile) and adds them to every view, those attached so far and later ones.
  // Until that is done, `guards` says no and the views keep frames to the window's origins.
  static void compile(const std::shared_ptr<TopFrameFilter>& self, const std::string& store_dir,
                      std::uint16_t service_port);
  void attach(WebKitUserContentManager* content);
  // Whether the top frame is kept to the origins of `service_port` by the rule list.
  bool guards(std::uint16_t service_port) const { return filter_ && port_ == service_port; }

 private:
  static void compiled(GObject* store, GAsyncResult* result, gpointer self);

  GObjectPtr<WebKitUserContentFilter> filter_;
  std::uint16_t port_ = 0;
  std::uint16_t compiling_ = 0;
  std::vector<GObjectPtr<WebKitUserContentManager>> contents_;
};

}  // namespace vyn::shell::webkitgtk
