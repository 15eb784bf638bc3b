#pragma once
// The running application of the GTK shell, what it keeps behind the handles of shell.h.
// GTK and WebKit objects are only ever touched on the UI thread (the one that runs
// gtk_main); other threads reach it only through the task queue.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "shell/app_core.h"
#include "shell/pending_scripts.h"
#include "shell/recovery_policy.h"
#include "shell/script_release.h"
#include "shell/shown_page.h"
#include "shell/task_queue.h"
#include "shell/webkitgtk/downloads.h"
#include "shell/webkitgtk/gobject.h"
#include "shell/webkitgtk/top_frame_filter.h"
#include "shell/window_origin.h"

namespace vyn::shell {
namespace webkitgtk {

struct Core : detail::AppCore {
  std::map<std::string, std::string> start_pages;  // window label -> decompressed page
  std::string profile_dir;
  GObjectPtr<GdkPixbuf> icon;  // the default window icon
  // Work for the UI thread, from any thread. Every web view handle shares it, so a handle
  // that outlives its window (the readiness watcher's copy) is refused once the loop ends.
  std::shared_ptr<TaskQueue> tasks = std::make_shared<TaskQueue>();

  // UI thread only.
  bool ending = false;                   // the loop has been told to stop
  GObjectPtr<WebKitWebContext> context;  // created with the first window
  std::unique_ptr<Downloads> downloads;  // the context's downloads; released before it
  std::shared_ptr<TopFrameFilter> top_frames = std::make_shared<TopFrameFilter>();  // every view's
  int open_windows = 0;
  std::map<std::string, GtkWindow*> toplevels;  // label -> its window, while it exists
};

}  // namespace webkitgtk

namespace detail {

struct WebViewCore : std::enable_shared_from_this<WebViewCore> {
  // `start_html` is the window's page in Core::start_pages, which outlives every view.
  WebViewCore(std::shared_ptr<TaskQueue> queue, std::string start_address, const std::string& start_html,
              std::string product_name);

  std::shared_ptr<TaskQueue> tasks;

  // UI thread only.
  WebKitWebView* view = nullptr;  // null once the widget is gone
  const std::string start_address;  // the loading page's address on the internal origin
  const std::string& start_html;
  const std::string product_name;
  // Which addresses the window may show; only those are remembered to be shown again.
  std::shared_ptr<const ServiceOrigin> origin;
  // What the page shows, so that it can be shown again after its process ended; when held
  // scripts may run; how often that may happen.
  ShownPage shown;
  ScriptRelease release;
  RecoveryPolicy recovery;
  // The current top-level navigation: failed, and whether by being cancelled.
  LoadEnd load;
  // Run once a page of ours has loaded (ScriptRelease).
  PendingScripts pending;
};

}  // namespace detail
}  // namespace vyn::shell
