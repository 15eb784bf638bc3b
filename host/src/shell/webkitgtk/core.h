#pragma once
// What the GTK shell keeps behind the handles of shell.h. GTK and WebKit objects are only
// ever touched on the UI thread (the one that runs gtk_main); the few things other threads
// reach are behind a mutex.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "shell/app_core.h"
#include "shell/pending_scripts.h"
#include "shell/webkitgtk/downloads.h"

namespace vyn::shell {
namespace webkitgtk {

// Whether the loop still takes work. Every web view handle shares it, so a handle that
// outlives its window (the readiness watcher's copy) still answers correctly.
struct LoopGate {
  std::mutex mu;
  bool ended = false;
};

struct Core : detail::AppCore {
  std::map<std::string, std::string> start_pages;  // window label -> decompressed page
  std::string profile_dir;
  GdkPixbuf* icon = nullptr;                    // owned; the default window icon
  std::shared_ptr<LoopGate> gate = std::make_shared<LoopGate>();

  // UI thread only.
  WebKitWebContext* context = nullptr;          // owned; created with the first window
  std::unique_ptr<Downloads> downloads;         // the context's downloads
  int open_windows = 0;
  std::map<std::string, GtkWindow*> toplevels;  // label -> its window, while it exists
};

}  // namespace webkitgtk

namespace detail {

struct WebViewCore {
  explicit WebViewCore(std::shared_ptr<webkitgtk::LoopGate> loop_gate);

  std::shared_ptr<webkitgtk::LoopGate> gate;

  // UI thread only.
  WebKitWebView* view = nullptr;  // null once the widget is gone
  PendingScripts pending;         // run once the start page has loaded and run its own script
};

}  // namespace detail

namespace webkitgtk {

// The web view of a new window, with the settings of its definition and the app's profile,
// already loading its start page. The returned core is what its handles share.
std::shared_ptr<detail::WebViewCore> create_web_view(Core& app, const WindowDefinition& def);

// Runs a script handed over by WebView::eval, on the UI thread.
void run_in_page(detail::WebViewCore& view, std::string script);

// Creates, shows and registers one window of the manifest. Once GTK is initialised this
// cannot fail, so the build is where a missing display is caught.
void create_window(const std::shared_ptr<Core>& app, const WindowDefinition& def);

// Brings a window forward for a later start of the same launcher (see AppHandle::present).
void present_window(Core& app, const std::string& label, const std::string& startup_token);

// A window's destroy signal: the last one gone is the user's request to exit.
void window_closed(Core& app);

// The web view's data folder for this identifier: $XDG_DATA_HOME (or ~/.local/share)
// joined with the identifier, created if missing.
Result<std::string> profile_folder(std::string_view identifier);

// A user content manager whose one style sheet makes pages of `internal_origin` (the
// loading page's "http://<host>/") unselectable, as their own CSS asks.
WebKitUserContentManager* internal_page_content(const std::string& internal_origin);

// What the view does with the page's requests for new windows, file: pages and permissions.
void handle_page_requests(WebKitWebView* view);

// Turns GL compositing off where the machine has no GPU for it (the rule is in
// shell/compositing.h); elsewhere the engine's defaults stay.
void apply_compositing_rule(WebKitSettings* settings);

// Gives WebKit the environment's proxies with the loopback exempted, when there are any.
void apply_proxy_environment(WebKitWebsiteDataManager* data);

// The default window icon from the manifest's PNG bytes.
Result<GdkPixbuf*> load_icon(std::span<const unsigned char> png);

}  // namespace webkitgtk
}  // namespace vyn::shell
