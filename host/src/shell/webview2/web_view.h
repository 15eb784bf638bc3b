#pragma once
// One WebView2 controller inside a window: created with the definition's settings, serving
// the internal origin from the embedded assets, and kept to the window's client area.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app_manifest.h"
#include "error.h"
#include "shell/webview2/com.h"

namespace vyn::shell::webview2 {

// Decompressed assets by key ("/index.html").
struct ServedAsset {
  std::string mime_type;
  std::string bytes;
};
using AssetMap = std::map<std::string, ServedAsset, std::less<>>;

class WebViewHost {
 public:
  // What the web view tells its owner, on the UI thread. None is called once it is closed.
  struct Events {
    // Whether the web view is still wanted: false once its window is closing.
    std::function<bool()> wanted;
    // A navigation of the top-level document completed (loaded or failed) at `address`.
    std::function<void(std::wstring_view address)> navigated;
    // The browser process or the page's process died or hangs; the web view shows nothing
    // any more and has to be replaced.
    std::function<void()> process_failed;
  };
  using Created = std::function<void(Result<std::unique_ptr<WebViewHost>>)>;

  // Starts creating the web view in `parent`, opening `address` (the start page; after a
  // dead browser process, what was shown). A failed creation is tried once more where that
  // can help (creation_retry.h). `created` is called later on the UI thread, once: when the
  // web view exists, has its settings and is on its way to `address`, or with the failure.
  // The assets must outlive the web view.
  static void create(ComPtr<ICoreWebView2Environment> environment, HWND parent, const WindowDefinition& definition,
                     const AssetMap& assets, std::wstring address, Events events, Created created);

  void fit(RECT client, bool minimized);
  void parent_moved();
  void focus();
  // Fire-and-forget: neither the value nor a failure is waited for.
  void execute(const std::string& script);
  // Ends the web view (its browser processes go with it).
  void close();

 private:
  struct Creation;
  static void attempt(std::shared_ptr<Creation> creation);
  WebViewHost(ComPtr<ICoreWebView2Environment> environment, const AssetMap& assets, Events events)
      : environment_(std::move(environment)), assets_(assets), events_(std::move(events)) {}
  Result<void> start(ICoreWebView2Controller* controller, HWND parent, const WindowDefinition& definition,
                     const std::wstring& address);
  HRESULT serve(ICoreWebView2WebResourceRequestedEventArgs* args);
  void navigation_completed(ICoreWebView2* view);
  void process_failed(ICoreWebView2ProcessFailedEventArgs* args);

  ComPtr<ICoreWebView2Environment> environment_;
  const AssetMap& assets_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  Events events_;
};

}  // namespace vyn::shell::webview2
