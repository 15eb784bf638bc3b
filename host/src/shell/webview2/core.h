#pragma once
// What the WebView2 shell keeps behind the handles of shell.h.
#include <memory>
#include <string>
#include <vector>

#include "shell/app_core.h"
#include "shell/pending_scripts.h"
#include "shell/task_queue.h"
#include "shell/webview2/web_view.h"
#include "shell/webview2/window.h"

namespace vyn::shell {
namespace webview2 {
struct Core;
}  // namespace webview2

namespace detail {

struct WebViewCore {
  WebViewCore(std::weak_ptr<webview2::Core> owner, std::string window_label);

  std::weak_ptr<webview2::Core> app;
  std::string label;

  // UI thread only. Scripts wait for the web view and its start page; once its window is
  // gone they are dropped.
  webview2::WebViewHost* host = nullptr;
  PendingScripts pending;

  void detach();
};

}  // namespace detail

namespace webview2 {

// One window of the running application; UI thread only.
struct OpenWindow {
  const WindowDefinition* definition = nullptr;
  std::shared_ptr<detail::WebViewCore> view;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<WebViewHost> host;
  bool open = true;
};

struct Core : detail::AppCore {
  AssetMap assets;  // decompressed once, served for the whole run
  TaskQueue tasks;  // work for the UI thread, from any thread

  // UI thread only, while the loop runs.
  std::vector<std::unique_ptr<OpenWindow>> open_windows;
  ComPtr<ICoreWebView2Environment> environment;
  bool windows_opened = false;
  std::size_t web_views_to_come = 0;
  bool exiting = false;
};

}  // namespace webview2
}  // namespace vyn::shell
