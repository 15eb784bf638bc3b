#pragma once
// The running application of the GTK shell, what it keeps behind the handles of shell.h.
// GTK and WebKit objects are only ever touched on the UI thread (the one that runs
// gtk_main); the few things other threads reach are behind a mutex.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/app_core.h"
#include "shell/pending_scripts.h"
#include "shell/webkitgtk/downloads.h"
#include "shell/webkitgtk/gobject.h"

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
  GObjectPtr<GdkPixbuf> icon;  // the default window icon
  std::shared_ptr<LoopGate> gate = std::make_shared<LoopGate>();

  // UI thread only.
  GObjectPtr<WebKitWebContext> context;  // created with the first window
  std::unique_ptr<Downloads> downloads;  // the context's downloads; released before it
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
}  // namespace vyn::shell
