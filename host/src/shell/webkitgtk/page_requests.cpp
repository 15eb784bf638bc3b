// Requests of the page that would open another window, replace the page with a file, or
// reach the user's devices. WebKitGTK leaves each of them to the application.
#include "shell/page_requests.h"
#include "shell/window_origin.h"

#include <gio/gio.h>

#include "shell/webkitgtk/gobject.h"
#include "shell/webkitgtk/page_requests.h"
#include "shell/webkitgtk/permission_prompt.h"
#include "shell/webkitgtk/top_frame_filter.h"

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

// What the view may load: the window's rule and, once the top frame is guarded by its rule
// list (TopFrameFilter), a frame's. Unguarded, every frame keeps to the window's origins:
// its loading page, the service's pages, and the empty documents frames start with.
// Guarded, a navigation to any other web page goes ahead: a frame shows it, and the rule
// list stops it in the top frame before a request leaves, so no other server on this
// machine is sent the service's cookies (which are not kept apart by port). A link
// elsewhere that the user clicked in the top frame opens in the browser (on_load_failed);
// no frame reaches another scheme (mailto:, a program's own scheme) or its "open with"
// prompt: those are dropped here, which leaves the page as it was.
struct PagePolicy {
  std::shared_ptr<const ServiceOrigin> origin;
  std::shared_ptr<const TopFrameFilter> top_frame;
};

// The link the user clicked last, while the engine decides on nothing else: if the top
// frame's load of it is stopped, it opens in the browser. A later decision clears it, so
// a script's navigation to the same address later never counts as the click.
constexpr const char* kClickedAway = "vyn-clicked-away";

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer policy_data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  const auto& policy = *static_cast<const PagePolicy*>(policy_data);
  g_object_set_data(G_OBJECT(view), kClickedAway, nullptr);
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
  if (policy.origin->shows(address) || g_strcmp0(address, "about:blank") == 0 ||
      g_strcmp0(address, "about:srcdoc") == 0)
    return FALSE;
  if (!is_web_address(address)) return ignore(decision);
  const bool asked = clicked && !webkit_navigation_action_is_redirect(action) &&
                     webkit_navigation_action_is_user_gesture(action);
  if (policy.top_frame->guards(policy.origin->port())) {
    if (asked) g_object_set_data_full(G_OBJECT(view), kClickedAway, g_strdup(address), g_free);
    return FALSE;
  }
  if (asked) open_in_browser(address);
  return ignore(decision);
}

// A top-frame load the rule list stopped: the page that was shown stays, without the
// engine's error page in its place. A click on a link elsewhere opens it in the browser.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* address, GError* error, gpointer) {
  if (!blocked_top_frame_load(error)) return FALSE;
  const char* clicked = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kClickedAway));
  if (clicked && g_strcmp0(clicked, address) == 0) open_in_browser(address);
  g_object_set_data(G_OBJECT(view), kClickedAway, nullptr);
  return TRUE;
}

void release_policy(gpointer data, GClosure*) { delete static_cast<PagePolicy*>(data); }

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  answer_permission(view, request);
  return TRUE;
}

}  // namespace

void handle_page_requests(WebKitWebView* view, std::shared_ptr<const ServiceOrigin> origin,
                          std::shared_ptr<const TopFrameFilter> top_frame) {
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy),
                        new PagePolicy{std::move(origin), std::move(top_frame)}, release_policy, GConnectFlags(0));
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

}  // namespace vyn::shell::webkitgtk
