// The web view of a window, and scripts handed to it from any thread.
#include <utility>

#include "shell/webkitgtk/core.h"

namespace vyn::shell {
namespace detail {
namespace {

// A ".localhost" name never leaves the machine, so the loading page's origin is nobody's
// real site. The page is given it as its base URI; nothing is ever fetched from it.
std::string internal_origin(const WindowDefinition& def) {
  return std::string(def.https_internal_origin ? "https://" : "http://") + "vyn.localhost/";
}

void run_now(const WebViewCore& core, const std::string& script) {
  // Fire-and-forget: no callback, so neither the value nor an exception comes back.
  webkit_web_view_evaluate_javascript(core.view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Until the start page has loaded, a script would run in the empty document that the page
// is about to replace, and be lost. So early scripts wait for it; this is what lets an
// error found during start-up reach the loading page.
void run_in_page(WebViewCore& core, std::string script) {
  if (!core.view) return;  // the window is gone and the loop is ending
  if (!core.start_page_loaded) {
    core.early.push_back(std::move(script));
    return;
  }
  run_now(core, script);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& core = *static_cast<WebViewCore*>(data);
  if (event != WEBKIT_LOAD_FINISHED || core.start_page_loaded) return;
  core.start_page_loaded = true;
  for (const auto& script : std::exchange(core.early, {})) run_now(core, script);
}

void on_view_destroy(GtkWidget*, gpointer data) {
  auto& core = *static_cast<WebViewCore*>(data);
  core.view = nullptr;
  core.early.clear();
}

void release_core(gpointer data) { delete static_cast<std::shared_ptr<WebViewCore>*>(data); }

// One context for the whole app: its data manager puts cookies, storage and caches in the
// profile folder, which outlives the run.
WebKitWebContext* web_context(AppCore& app) {
  if (app.context) return app.context;
  const std::string cache = app.profile_dir + "/cache";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", app.profile_dir.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  apply_proxy_environment(data);
  app.context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // WebKit keeps cookies in memory only unless it is given a file.
  const std::string cookies = app.profile_dir + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(app.context),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  app.downloads = std::make_unique<Downloads>(app.context);
  return app.context;
}

// Pages get no way into the host: no script message handler is registered on the view's
// content manager and developer tools stay off. WebKitGTK binds no zoom keys of its own
// (browsers built on it add them), so zoom shortcuts need no switch.
WebKitSettings* view_settings(const WindowDefinition& def) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, def.javascript);
  webkit_settings_set_enable_developer_extras(settings, def.devtools);
  return settings;
}

}  // namespace

std::shared_ptr<WebViewCore> create_web_view(AppCore& app, const WindowDefinition& def) {
  auto core = std::make_shared<WebViewCore>();
  core->gate = app.gate;
  WebKitSettings* settings = view_settings(def);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(app),
                                            "settings", settings, nullptr));
  g_object_unref(settings);
  core->view = view;
  // The widget keeps its core alive for as long as its signals can fire.
  g_object_set_data_full(G_OBJECT(view), "vyn-web-view-core", new std::shared_ptr<WebViewCore>(core),
                         release_core);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), core.get());
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroy), core.get());
  handle_page_requests(view);
  if (!def.drag_drop) gtk_drag_dest_unset(GTK_WIDGET(view));

  const auto& page = app.start_pages.at(std::string(def.label));
  webkit_web_view_load_html(view, page.c_str(), internal_origin(def).c_str());
  return core;
}

}  // namespace detail

namespace {

struct Pending {
  std::shared_ptr<detail::WebViewCore> view;
  std::string script;
};

gboolean run_pending(gpointer data) {
  auto& pending = *static_cast<Pending*>(data);
  detail::run_in_page(*pending.view, std::move(pending.script));
  return G_SOURCE_REMOVE;
}

void drop_pending(gpointer data) { delete static_cast<Pending*>(data); }

}  // namespace

// Always queued, never run inline, even on the UI thread: the caller may hold locks, and
// scripts then run in the order they were handed over.
Eval WebView::eval(std::string script) const {
  std::lock_guard lock(core_->gate->mu);
  if (core_->gate->ended) return Eval::refused;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_pending, new Pending{core_, std::move(script)}, drop_pending);
  g_source_attach(source, nullptr);  // the default context, the one gtk_main runs
  g_source_unref(source);
  return Eval::accepted;
}

}  // namespace vyn::shell
