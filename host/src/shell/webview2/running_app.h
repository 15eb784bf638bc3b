#pragma once
// The running application of the WebView2 shell, what it keeps behind the handles of
// shell.h: its windows, each with its web view (WebView2's controller and its
// CoreWebView2), the environment they come from, and what a web view that is replaced
// needs to show again.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_core.h"
#include "shell/pending_scripts.h"
#include "shell/recovery_policy.h"
#include "shell/script_release.h"
#include "shell/shown_page.h"
#include "shell/task_queue.h"
#include "shell/webview2/runtime_locator.h"
#include "shell/webview2/web_view.h"
#include "shell/webview2/window.h"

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
  std::unique_ptr<WebViewHost> host;
  bool open = true;
  // Counts the web views of this window: the events of one that has been given up carry
  // an older number and are ignored.
  unsigned web_view_number = 0;
  // Recovery (recovery.h): a new web view is on its way, or the same one reloads its page
  // after its render process exited (the scripts wait for that load).
  bool replacing = false;
  ScriptRelease scripts;
  RecoveryPolicy recovery;
  // Closed web views, kept until the end: the runtime may still hold handlers that point
  // into them.
  std::vector<std::unique_ptr<WebViewHost>> retired;
};

// Delays of the recovery; the product's values, smaller in tests.
struct RecoveryDelays {
  // After a browser process exited without Environment5's BrowserProcessExited to say
  // when it has gone: how long to wait before a new environment is asked for.
  std::chrono::milliseconds browser_exit_back_off{1000};
  // With BrowserProcessExited: how long to wait for it at most.
  std::chrono::milliseconds browser_exit_wait{10000};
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

  // Where environments come from, and the current one. A new environment is made after
  // the browser process exited and before a web view creation is tried again.
  std::vector<RuntimeEntry> runtime;
  std::filesystem::path profile;
  ComPtr<ICoreWebView2Environment> environment;
  unsigned environment_number = 0;
  bool browser_gone = false;      // BrowserProcessExited of the current environment came
  bool hears_browser_exit = false;  // the current environment has that event (Environment5)
  std::vector<std::function<void()>> after_browser_exit;
  bool renewing = false;          // a new environment is on its way
  std::vector<std::function<void()>> after_renewal;
  RecoveryDelays delays;
};

}  // namespace webview2
}  // namespace vyn::shell
