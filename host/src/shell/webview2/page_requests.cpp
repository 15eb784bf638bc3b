#include "shell/webview2/page_requests.h"

#include <shellapi.h>

#include <string>

#include "os/win32/wide.h"
#include "shell/page_requests.h"
#include "shell/window_origin.h"
#include "shell/webview2/com.h"

namespace vyn::shell::webview2 {
namespace {

template <class Args>
std::string address_of(Args* args) {
  LPWSTR uri = nullptr;
  if (FAILED(args->lpVtbl->get_Uri(args, &uri)) || !uri) return {};
  std::string address = os::to_utf8(uri);
  CoTaskMemFree(uri);
  return address;
}

using Later = std::function<void(std::function<void()>)>;

// Hands a well-formed http(s) address to the default browser, after the runtime's callback
// has returned: ShellExecute can run a modal loop of its own (an "Open with" box), which is
// not allowed inside it. The desktop's handler for the scheme is the default browser; no
// other scheme is handed on, or a page could start any registered program.
void open_in_browser_later(const Later& later, const std::string& address) {
  if (!opens_in_browser(address)) return;
  later([address = os::to_wide(address)] {
    ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  });
}

HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args, const Later& later) {
  // Handled with no new window given, whatever else happens: the runtime opens nothing.
  // window.open still returns a window object to the page (a dummy one that loads nothing,
  // as ICoreWebView2NewWindowRequestedEventArgs::put_Handled documents), not null, so a page
  // that then sets that window's location reaches neither a window nor the browser.
  const HRESULT handled = args->lpVtbl->put_Handled(args, TRUE);
  // Only a request the user made (a click, a key) reaches the browser: once the request is
  // handled, WebView2's pop-up blocker no longer stands between a page and the desktop.
  BOOL user = FALSE;
  if (FAILED(args->lpVtbl->get_IsUserInitiated(args, &user)) || !user) return handled;
  open_in_browser_later(later, address_of(args));
  return handled;
}

// The window's own document goes only to the loading page and the service's pages. The
// window has no address bar and keeps the service's title, so anything else would pass
// for the service (and a file dropped where the page takes no drop would replace it). A
// web link the user followed opens in the browser instead; everything else (a script, a
// redirect, another scheme) is cancelled before a request leaves or a prompt shows.
HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args, const Later& later,
                               const ServiceOrigin& origin) {
  const std::string address = address_of(args);
  if (origin.shows(address)) return S_OK;
  const HRESULT cancelled = args->lpVtbl->put_Cancel(args, TRUE);
  BOOL user = FALSE, redirected = FALSE;
  if (SUCCEEDED(args->lpVtbl->get_IsUserInitiated(args, &user)) && user &&
      SUCCEEDED(args->lpVtbl->get_IsRedirected(args, &redirected)) && !redirected)
    open_in_browser_later(later, address);
  return cancelled;
}

// Frames may show other web pages, as in any browser (maps, videos), but never go to a
// scheme of a desktop program or its "open this app?" prompt.
HRESULT on_frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  if (is_web_document(address_of(args))) return S_OK;
  return args->lpVtbl->put_Cancel(args, TRUE);
}

Result<void> check(HRESULT hr, const char* doing) {
  if (SUCCEEDED(hr)) return {};
  return std::unexpected(Error{std::string("the web view failed while ") + doing + ": " + hresult_text(hr)});
}

}  // namespace

Result<void> handle_page_requests(ICoreWebView2* view, Later later, std::shared_ptr<const ServiceOrigin> origin) {
  EventRegistrationToken token{};
  auto new_window = make_callback<ICoreWebView2NewWindowRequestedEventHandler>(
      [later](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return on_new_window(args, later); });
  if (auto r = check(view->lpVtbl->add_NewWindowRequested(view, new_window.get(), &token), "watching new-window requests");
      !r)
    return r;
  auto starting = make_callback<ICoreWebView2NavigationStartingEventHandler>(
      [later, origin](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return on_navigation_starting(args, later, *origin);
      });
  if (auto r = check(view->lpVtbl->add_NavigationStarting(view, starting.get(), &token), "watching navigations"); !r)
    return r;
  auto frame_starting = make_callback<ICoreWebView2NavigationStartingEventHandler>(
      [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) { return on_frame_navigation_starting(args); });
  if (auto r = check(view->lpVtbl->add_FrameNavigationStarting(view, frame_starting.get(), &token),
                     "watching the frames' navigations");
      !r)
    return r;
  // Runtimes from version 1.0.1722 on ask before a page hands an address to a program of
  // the desktop (mailto:, ms-msdt:), from any frame; such a launch is never ours to allow.
  // Older runtimes lack the event; the navigation events above cancel those addresses there.
  if (auto view18 = ComPtr<ICoreWebView2>::retain(view).query<ICoreWebView2_18>()) {
    auto launching = make_callback<ICoreWebView2LaunchingExternalUriSchemeEventHandler>(
        [](ICoreWebView2*, ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) {
          return args->lpVtbl->put_Cancel(args, TRUE);
        });
    if (auto r = check(view18->lpVtbl->add_LaunchingExternalUriScheme(view18.get(), launching.get(), &token),
                       "watching launches of other programs");
        !r)
      return r;
  }
  return {};
}

}  // namespace vyn::shell::webview2
