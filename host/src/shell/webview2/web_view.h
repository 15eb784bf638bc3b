#pragma once
// One WebView2 controller inside a window: created with the definition's settings, serving
// the internal origin from the embedded assets, and kept to the window's client area.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <expected>
#include <optional>

#include "app_manifest.h"
#include "error.h"
#include "shell/window_origin.h"
#include "shell/webview2/com.h"
#include "shell/recovery_policy.h"

namespace vyn::shell::webview2 {

// Decompressed assets by key ("/index.html").
struct ServedAsset {
  std::string mime_type;
  std::string bytes;
};
using AssetMap = std::map<std::string, ServedAsset, std::less<>>;

// How a navigation of the top-level document ended (NavigationCompleted).
struct NavigationEnd {
  std::wstring address;  // what the view shows now (its Source)
  bool success = false;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  // The document it completed is the runtime's own error page (after a renderer exit).
  bool error_page = false;
  // Cut short (the shell cancelled it, or another navigation replaced it): the document
  // that was there stays.
  bool cancelled() const { return !success && status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED; }
};

class WebViewHost;

// A creation that did not give a web view: the runtime's answer, the text for the user,
// and the half-started web view, if any, to be kept with the retired ones (the runtime may
// still hold handlers that point into it).
struct CreationFailure {
  HRESULT hr = E_FAIL;
  Error error;
  std::unique_ptr<WebViewHost> half_started;
};

class WebViewHost {
 public:
  // What the web view tells its owner, on the UI thread. None is called once it is closed.
  struct Events {
    // A new top-level document started loading at `address` (ContentLoading); `error_page`
    // when it is the runtime's error page.
    std::function<void(std::wstring_view address, bool error_page)> document_started;
    // The page moved within its document to `address` (SourceChanged of a fragment or
    // history change: no new document, nothing of the page is lost).
    std::function<void(std::wstring_view address)> source_changed;
    // A navigation of the top-level document completed, loaded, failed or cancelled.
    std::function<void(const NavigationEnd&)> navigated;
    // The browser process or the page's process died or hangs (ProcessFailed of a kind the
    // runtime does not recover from by itself), by what it means for the window.
    std::function<void(PageFailure)> process_failed;
    // Runs work on the UI thread after the runtime's callback has returned.
    std::function<void(std::function<void()>)> later;
    // What the window may show (see shell/window_origin.h).
    std::shared_ptr<const ServiceOrigin> origin;
  };
  using Created = std::function<void(std::expected<std::unique_ptr<WebViewHost>, CreationFailure>)>;

  // Starts creating the web view in `parent`, opening `address` (the start page; after a
  // recovery, what was shown). `created` is called later on the UI thread, once: when the
  // web view exists, has its settings and is on its way to `address`, or with the failure.
  // The assets must outlive the web view.
  static void create(ComPtr<ICoreWebView2Environment> environment, HWND parent, const WindowDefinition& definition,
                     const AssetMap& assets, std::wstring address, Events events, Created created);

  // The id of the browser process the web view runs on, as read when it was created; 0
  // where the runtime did not say.
  std::uint32_t browser_process_id() const { return browser_process_id_; }

  void fit(RECT client, bool minimized);
  void parent_moved();
  void focus();
  // Loads `address` in this same view (after its render process exited).
  void navigate(const std::wstring& address);
  // Fire-and-forget: neither the value nor a failure is waited for.
  void execute(const std::string& script);
  // Ends the web view (its browser processes go with it). Its events stop at once.
  void close();

 private:
  WebViewHost(ComPtr<ICoreWebView2Environment> environment, const AssetMap& assets, Events events)
      : environment_(std::move(environment)), assets_(assets), events_(std::move(events)) {}
  Result<void> start(ICoreWebView2Controller* controller, HWND parent, const WindowDefinition& definition,
                     const std::wstring& address);
  HRESULT serve(ICoreWebView2WebResourceRequestedEventArgs* args);
  void content_loading(ICoreWebView2* view, ICoreWebView2ContentLoadingEventArgs* args);
  void source_changed(ICoreWebView2* view, ICoreWebView2SourceChangedEventArgs* args);
  void navigation_completed(ICoreWebView2* view, ICoreWebView2NavigationCompletedEventArgs* args);
  void process_failed(ICoreWebView2ProcessFailedEventArgs* args);

  ComPtr<ICoreWebView2Environment> environment_;
  const AssetMap& assets_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  Events events_;
  // The navigation whose document is the runtime's error page (ContentLoading said so).
  std::optional<UINT64> error_page_navigation_;
  std::uint32_t browser_process_id_ = 0;
};

}  // namespace vyn::shell::webview2
