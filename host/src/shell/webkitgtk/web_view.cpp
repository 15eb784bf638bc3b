#include "shell/webkitgtk/web_view.h"

#include <utility>

#include "shell/internal_origin.h"
#include "shell/webkitgtk/compositing.h"
#include "shell/webkitgtk/internal_page_style.h"
#include "shell/webkitgtk/page_requests.h"
#include "shell/webkitgtk/proxy.h"

namespace vyn::shell {
namespace detail {

WebViewCore::WebViewCore(std::shared_ptr<webkitgtk::LoopGate> loop_gate)
    : gate(std::move(loop_gate)), pending([this](const std::string& script) {
        // Fire-and-forget: no callback, so neither the value nor an exception comes back.
        webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
      }) {}

}  // namespace detail

namespace webkitgtk {
namespace {

// The page is given the internal origin as its base URI; nothing is ever fetched from it.
std::string internal_origin(const WindowDefinition& def) {
  return std::string(def.https_internal_origin ? "https://" : "http://") + std::string(kInternalHost) + "/";
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<detail::WebViewCore*>(data)->pending.page_loaded();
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
  auto core = std::make_shared<detail::WebViewCore>(app.gate);
  const auto settings = view_settings(def);
  const auto content = internal_page_content(internal_origin(def));
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(app), "settings",
                                            settings.get(), "user-content-manager", content.get(), nullptr));
  core->view = view;
  // The widget keeps its core alive for as long as its signals can fire.
  g_object_set_data_full(G_OBJECT(view), "vyn-web-view-core", new std::shared_ptr<detail::WebViewCore>(core),
                         release_core);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), core.get());
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroy), core.get());
  handle_page_requests(view, app.service_origin);
  if (!def.drag_drop) gtk_drag_dest_unset(GTK_WIDGET(view));

  const auto& page = app.start_pages.at(std::string(def.label));
  webkit_web_view_load_html(view, page.c_str(), internal_origin(def).c_str());
  return core;
}

}  // namespace webkitgtk
}  // namespace vyn::shell
