// Requests of the page that would open another window, replace the page with a file, or
// reach the user's devices. WebKitGTK leaves each of them to the application.
#include "shell/page_requests.h"

#include <gio/gio.h>

#include "shell/webkitgtk/page_requests.h"

namespace vyn::shell::webkitgtk {
namespace {

// Hands a web address to the desktop's default browser. Nothing is shown when that fails:
// the page stays as it was, as after a click on a link in a browser without a network.
void open_in_browser(const char* address) {
  if (!address || !opens_in_browser(address)) return;
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(address, nullptr, &error)) g_error_free(error);
}

const char* address_of(WebKitNavigationAction* action) {
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

// window.open and the context menu's "Open Link in New Window" come here; answering with no
// web view means no window is created.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  open_in_browser(address_of(action));
  return nullptr;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* address = address_of(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // target="_blank" links.
    open_in_browser(address);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // A file dropped where the page takes no drop makes WebKit open the file in its place,
  // which would lose the service and the loading page's hooks. A page served over http
  // cannot load file: frames either, so every file: navigation can go.
  if (address && is_file_address(address)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // A middle click on a link is a browser's "open in a new tab"; WebKit would follow the
  // link in this window instead.
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      webkit_navigation_action_get_mouse_button(action) == GDK_BUTTON_MIDDLE) {
    open_in_browser(address);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// Notifications, camera, microphone, location and the rest: the launcher never asks the
// user, and some kinds are granted when nobody answers, so every one is refused here.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

}  // namespace

void handle_page_requests(WebKitWebView* view) {
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

}  // namespace vyn::shell::webkitgtk
