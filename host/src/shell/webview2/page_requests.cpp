#include "shell/webview2/page_requests.h"

#include <shellapi.h>

#include <string>

#include "os/win32/wide.h"
#include "shell/page_requests.h"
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

HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args,
                      const std::function<void(std::function<void()>)>& later) {
  // Handled with no new window given, whatever else happens: the runtime opens nothing,
  // and window.open returns null.
  const HRESULT handled = args->lpVtbl->put_Handled(args, TRUE);
  // Only a request the user made (a click, a key) reaches the browser: once the request is
  // handled, WebView2's pop-up blocker no longer stands between a page and the desktop.
  BOOL user = FALSE;
  if (FAILED(args->lpVtbl->get_IsUserInitiated(args, &user)) || !user) return handled;
  const std::string address = address_of(args);
  // The desktop's handler for the scheme is the default browser. Other schemes are not
  // handed on: a page could otherwise start any registered program.
  if (!opens_in_browser(address)) return handled;
  // After the runtime's callback has returned: ShellExecute can run a modal loop of its
  // own (an "Open with" box), which is not allowed inside it.
  later([address = os::to_wide(address)] {
    ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  });
  return handled;
}

HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  // What a file dropped where the page takes no drop turns into.
  if (is_file_address(address_of(args))) return args->lpVtbl->put_Cancel(args, TRUE);
  return S_OK;
}

Result<void> check(HRESULT hr, const char* doing) {
  if (SUCCEEDED(hr)) return {};
  return std::unexpected(Error{std::string("the web view failed while ") + doing + ": " + hresult_text(hr)});
}

}  // namespace

Result<void> handle_page_requests(ICoreWebView2* view, std::function<void(std::function<void()>)> later) {
  EventRegistrationToken token{};
  auto new_window = make_callback<ICoreWebView2NewWindowRequestedEventHandler>(
      [later = std::move(later)](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return on_new_window(args, later);
      });
  if (auto r = check(view->lpVtbl->add_NewWindowRequested(view, new_window.get(), &token), "watching new-window requests");
      !r)
    return r;
  auto starting = make_callback<ICoreWebView2NavigationStartingEventHandler>(
      [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) { return on_navigation_starting(args); });
  return check(view->lpVtbl->add_NavigationStarting(view, starting.get(), &token), "watching navigations");
}

}  // namespace vyn::shell::webview2
