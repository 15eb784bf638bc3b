#pragma once
// The running application of the WebView2 shell, what it keeps behind the handles of
// shell.h: its windows, each with its web view (window_web_view.h) and what a web view
// that is replaced needs to show again, and the environments they come from
// (environments.h).
#include <memory>
#include <string>
#include <vector>

#include "shell/app_core.h"
#include "shell/pending_scripts.h"
#include "shell/shown_page.h"
#include "shell/task_queue.h"
#include "shell/webview2/environments.h"
#include "shell/webview2/web_view.h"
#include "shell/webview2/window.h"
#include "shell/webview2/window_web_view.h"

namespace vyn::shell {
namespace webview2 {
struct Core;
}  // namespace webview2

namespace detail {

struct WebViewCore {
  WebViewCore(std::weak_ptr<webview2::Core> owner, std::string window_label, std::wstring start_page);

  std::weak_ptr<webview2::Core> app;
  std::string label;

  // UI thread only. Scripts wait for the web view and its start page; once its window is
  // gone they are dropped. What they showed is remembered for a web view that replaces
  // this one after its processes failed.
  webview2::WebViewHost* host = nullptr;
  ShownPage shown;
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
  WindowWebView web;
  bool open = true;
};

struct Core : detail::AppCore {
  AssetMap assets;  // decompressed once, served for the whole run
  TaskQueue tasks;  // work for the UI thread, from any thread
  DWORD ui_thread = 0;  // the thread that runs the loop, once it runs

  // UI thread only, while the loop runs.
  std::vector<std::unique_ptr<OpenWindow>> open_windows;
  HWND main_window = nullptr;  // owner of the message boxes
  bool windows_opened = false;
  std::size_t web_views_to_come = 0;
  bool exiting = false;
  Environments environments;
};

}  // namespace webview2
}  // namespace vyn::shell
