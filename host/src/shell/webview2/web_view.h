#pragma once
// One WebView2 controller inside a window: created with the definition's settings, serving
// the internal origin from the embedded assets, and kept to the window's client area.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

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
  using Created = std::function<void(Result<std::unique_ptr<WebViewHost>>)>;

  // Starts creating the web view in `parent`. `created` is called later on the UI thread,
  // once the web view exists, has its settings and is on its way to the start page;
  // `start_page_loaded` after that, each time a navigation completes. The assets must
  // outlive the web view.
  static void create(ComPtr<ICoreWebView2Environment> environment, HWND parent, const WindowDefinition& definition,
                     const AssetMap& assets, std::function<void()> start_page_loaded, Created created);

  void fit(RECT client, bool minimized);
  void parent_moved();
  void focus();
  // Fire-and-forget: neither the value nor a failure is waited for.
  void execute(const std::string& script);
  // Ends the web view (its browser processes go with it).
  void close();

 private:
  WebViewHost(ComPtr<ICoreWebView2Environment> environment, const AssetMap& assets, std::function<void()> loaded)
      : environment_(std::move(environment)), assets_(assets), loaded_(std::move(loaded)) {}
  Result<void> start(ICoreWebView2Controller* controller, HWND parent, const WindowDefinition& definition);
  HRESULT serve(ICoreWebView2WebResourceRequestedEventArgs* args);

  ComPtr<ICoreWebView2Environment> environment_;
  const AssetMap& assets_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  std::function<void()> loaded_;
};

}  // namespace vyn::shell::webview2
