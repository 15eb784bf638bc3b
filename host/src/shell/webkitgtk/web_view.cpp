#include "shell/webkitgtk/web_view.h"

#include <utility>

#include "shell/internal_origin.h"
#include "shell/webkitgtk/compositing.h"
#include "shell/webkitgtk/internal_page_style.h"
#include "shell/webkitgtk/page_requests.h"
#include "shell/webkitgtk/proxy.h"
#include "shell/webkitgtk/recovery.h"

namespace vyn::shell {
namespace detail {

WebViewCore::WebViewCore(std::shared_ptr<TaskQueue> queue, std::string start_page_address,
                         const std::string& start_page_html, std::string name)
    : tasks(std::move(queue)),
      start_address(std::move(start_page_address)),
      start_html(start_page_html),
      product_name(std::move(name)),
      shown(start_address),
      pending([this](const std::string& script) {
        if (!view) return;
        // Fire-and-forget: no callback, so neither the value nor an exception comes back.
        webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        shown.script_ran(script);
      }) {}

}  // namespace detail

namespace webkitgtk {
namespace {

// The page is given the internal origin as its base URI; nothing is ever fetched from it.
std::string internal_origin() { return "http://" + std::string(kInternalHost) + "/"; }

bool is_web_address(const char* address) {
  return g_ascii_strncasecmp(address, "http:", 5) == 0 || g_ascii_strncasecmp(address, "https:", 6) == 0;
}

const char* address_of(WebKitWebView* view) {
  const char* address = webkit_web_view_get_uri(view);
  return address ? address : "";
}

// Only a page the window may show is shown again after its process ended: should some
// other one have got in, the recovery does not take it up again.
const char* allowed_address_of(const detail::WebViewCore& core, WebKitWebView* view) {
  const char* address = address_of(view);
  return core.origin && core.origin->shows(address) ? address : nullptr;
}

// An empty document (about:blank) passes the policy check, which cannot tell the top frame
// from the frames that start with one, and no rule list sees it: at the asking of any frame
// it would blank the window. In the top frame (this signal is its alone) it is undone.
bool blanked(const detail::WebViewCore& core, WebKitWebView* view) {
  const char* address = address_of(view);
  return core.origin && !is_web_address(address) && !core.origin->shows(address);
}

// Back to the page it replaced, as it was where the engine still holds it. The loading page
// is always the first page of the history, so there is one to go back to.
void back_from_blank(detail::WebViewCore& core) {
  core.tasks->post([view = core.shared_from_this()] {
    if (view->view && webkit_web_view_can_go_back(view->view)) webkit_web_view_go_back(view->view);
  });
}

// The top-level navigations, as the shown-page memory and the held scripts need them: a
// new document once committed, its end once finished (load-failed comes before that).
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& core = *static_cast<detail::WebViewCore*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      core.load = {.success = true};
      return;
    case WEBKIT_LOAD_COMMITTED:
      if (blanked(core, view))
        back_from_blank(core);
      else if (const char* address = allowed_address_of(core, view))
        core.shown.navigated(address);
      core.release.document_started();
      return;
    case WEBKIT_LOAD_FINISHED:
      if (const char* address = allowed_address_of(core, view); address && core.load.success)
        core.shown.source_changed(address);
      if (const AfterLoad after = core.release.navigation_ended(core.load); after.release)
        core.pending.page_loaded();
      else if (after.resend)
        reload_later(core);
      return;
    default:
      return;
  }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  auto& load = static_cast<detail::WebViewCore*>(data)->load;
  load.success = false;
  // A load the top frame's rule list stopped leaves the page that was shown, as a
  // cancelled one does.
  load.cancelled =
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) || blocked_top_frame_load(error);
  return FALSE;  // the engine's own handling (its error page) stays, unless page_requests takes it
}

// A move within the document (a fragment, the history API) changes the address with no
// load; during a load the address is the one still to come. The address also goes empty
// when the page's process ends, which the shown page ignores.
void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto& core = *static_cast<detail::WebViewCore*>(data);
  if (webkit_web_view_is_loading(view)) return;
  if (const char* address = allowed_address_of(core, view)) core.shown.source_changed(address);
}

void on_view_destroy(GtkWidget*, gpointer data) {
  auto& core = *static_cast<detail::WebViewCore*>(data);
  core.view = nullptr;
  core.pending.close();
}

void release_core(gpointer data) { delete static_cast<std::shared_ptr<detail::WebViewCore>*>(data); }

// One context for the whole app: its data manager puts cookies, storage and caches in the
// profile folder, which outlives the run.
WebKitWebContext* web_context(Core& app) {
  if (app.context) return app.context.get();
  const std::string cache = app.profile_dir + "/cache";
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", app.profile_dir.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  apply_proxy_environment(data.get());
  app.context.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  // WebKit keeps cookies in memory only unless it is given a file.
  const std::string cookies = app.profile_dir + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(app.context.get()),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  app.downloads = std::make_unique<Downloads>(app.context.get());
  return app.context.get();
}

// Pages get no way into the host: no script message handler is registered on the view's
// content manager and developer tools stay off. WebKitGTK binds no zoom keys of its own
// (browsers built on it add them), so zoom shortcuts need no switch.
GObjectPtr<WebKitSettings> view_settings(const WindowDefinition& def) {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), def.javascript);
  webkit_settings_set_enable_developer_extras(settings.get(), def.devtools);
  apply_compositing_rule(settings.get());
  return settings;
}

}  // namespace

void run_in_page(detail::WebViewCore& view, std::string script) {
  if (view.view) view.pending.add(std::move(script));  // else the window is gone and the loop is ending
}

std::shared_ptr<detail::WebViewCore> create_web_view(Core& app, const WindowDefinition& def) {
  auto core = std::make_shared<detail::WebViewCore>(app.tasks, internal_origin(),
                                                    app.start_pages.at(std::string(def.label)),
                                                    std::string(app.manifest.product_name));
  const auto settings = view_settings(def);
  const auto content = internal_page_content(internal_origin());
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(app), "settings",
                                            settings.get(), "user-content-manager", content.get(), nullptr));
  core->view = view;
  core->origin = app.service_origin;
  // The widget keeps its core alive for as long as its signals can fire.
  g_object_set_data_full(G_OBJECT(view), "vyn-web-view-core", new std::shared_ptr<detail::WebViewCore>(core),
                         release_core);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), core.get());
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), core.get());
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), core.get());
  recover_page_process(view, *core);
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroy), core.get());
  app.top_frames->attach(content.get());
  handle_page_requests(view, app.service_origin, app.top_frames);
  if (!def.drag_drop) gtk_drag_dest_unset(GTK_WIDGET(view));

  load_start_page(*core);
  return core;
}

}  // namespace webkitgtk
}  // namespace vyn::shell
