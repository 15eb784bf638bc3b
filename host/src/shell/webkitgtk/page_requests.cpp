// Requests of the page that would open another window, replace the page with a file, or
// reach the user's devices. WebKitGTK leaves each of them to the application.
#include "shell/page_requests.h"
#include "shell/window_origin.h"

#include <gio/gio.h>

#include "shell/webkitgtk/gobject.h"
#include "shell/webkitgtk/page_requests.h"
#include "shell/webkitgtk/permission_prompt.h"

namespace vyn::shell::webkitgtk {
namespace {

// Hands a web address to the desktop's default browser. Nothing is shown when that fails:
// the page stays as it was, as after a click on a link in a browser without a network.
// The display's launch context gives the browser a startup id (X11) or an activation token
// (Wayland) for the user's click, without which the desktop keeps the focus on our window.
void open_in_browser(const char* address) {
  if (!address || !opens_in_browser(address)) return;
  const GObjectPtr<GdkAppLaunchContext> context(gdk_display_get_app_launch_context(gdk_display_get_default()));
  gdk_app_launch_context_set_timestamp(context.get(), gtk_get_current_event_time());
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(address, G_APP_LAUNCH_CONTEXT(context.get()), &error)) g_error_free(error);
}

const char* address_of(WebKitNavigationAction* action) {
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

// Only what the user asked for reaches the browser (a click, a key, the context menu): a
// page's own script could otherwise open the desktop's browser at will.
void open_if_asked(WebKitNavigationAction* action) {
  if (webkit_navigation_action_is_user_gesture(action)) open_in_browser(address_of(action));
}

constexpr const char* kMenuLink = "vyn-context-menu-link";

// The link under the pointer when the user opened the context menu: its "Open Link in New
// Window" reaches the create signal without the mark of a user gesture, though only the
// user can open that menu.
gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  g_object_set_data_full(G_OBJECT(view), kMenuLink, g_strdup(link), g_free);
  return FALSE;
}

// A request for a new window goes to the browser when the user made it: a gesture, or the
// context menu's item for the link it was opened on.
void open_new_window_if_asked(WebKitWebView* view, WebKitNavigationAction* action) {
  const char* menu_link = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kMenuLink));
  const char* address = address_of(action);
  if (menu_link && address && g_strcmp0(menu_link, address) == 0) {
    open_in_browser(address);
    g_object_set_data(G_OBJECT(view), kMenuLink, nullptr);
  } else {
    open_if_asked(action);
  }
}

// window.open and the context menu's "Open Link in New Window" come here; answering with no
// web view means no window is created.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  open_new_window_if_asked(view, action);
  return nullptr;
}

bool is_web_address(const char* address) {
  return g_ascii_strncasecmp(address, "http:", 5) == 0 || g_ascii_strncasecmp(address, "https:", 6) == 0;
}

gboolean ignore(WebKitPolicyDecision* decision) {
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// What the view may load. WebKitGTK asks the same question for the window's page and for
// each frame in it, and does not say which one a navigation is for. So the rule is the
// window's own in every frame: its loading page, the service's pages, and the empty
// documents frames start with. A link to anywhere else that the user clicked opens in the
// browser; anything else (a script, a redirect, another page's frame) is dropped, before
// a request leaves, so no other server on this machine is sent the service's cookies
// (which are not kept apart by port). No frame reaches another scheme (mailto:, a
// program's own scheme) or its "open with" prompt.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer origin_data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  const auto& origin = *static_cast<const std::shared_ptr<const ServiceOrigin>*>(origin_data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* address = address_of(action);
  if (!address) return ignore(decision);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // target="_blank" links.
    open_new_window_if_asked(view, action);
    return ignore(decision);
  }
  const bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  // A middle click on a link is a browser's "open in a new tab"; WebKit would follow the
  // link in this window instead.
  if (clicked && webkit_navigation_action_get_mouse_button(action) == GDK_BUTTON_MIDDLE) {
    open_if_asked(action);
    return ignore(decision);
  }
  // A file dropped where the page takes no drop makes WebKit open the file in its place; it
  // is on no origin of ours, so it goes with the rest.
  if (origin->shows(address) || g_strcmp0(address, "about:blank") == 0 || g_strcmp0(address, "about:srcdoc") == 0)
    return FALSE;
  if (clicked && is_web_address(address) && !webkit_navigation_action_is_redirect(action)) open_if_asked(action);
  return ignore(decision);
}

void release_origin(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<const ServiceOrigin>*>(data); }

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  answer_permission(view, request);
  return TRUE;
}

}  // namespace

void handle_page_requests(WebKitWebView* view, std::shared_ptr<const ServiceOrigin> origin) {
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy),
                        new std::shared_ptr<const ServiceOrigin>(std::move(origin)), release_origin, GConnectFlags(0));
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

}  // namespace vyn::shell::webkitgtk
