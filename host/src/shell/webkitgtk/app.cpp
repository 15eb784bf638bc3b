// The application on GTK: the build, the event loop, the start-up order, scripts handed to
// the loop from any thread, and the exit.
#include <cstdio>
#include <cstdlib>

#include "os/termination_signals.h"
#include "shell/asset.h"
#include "shell/webkitgtk/icon.h"
#include "shell/webkitgtk/profile.h"
#include "shell/webkitgtk/web_view.h"
#include "shell/webkitgtk/window.h"

namespace vyn::shell {
namespace webkitgtk {
namespace {

// Once the gate is shut every later eval is refused; then the loop is told to stop.
void end_loop(Core& app) {
  {
    std::lock_guard lock(app.gate->mu);
    app.gate->ended = true;
  }
  gtk_main_quit();
}

struct StartUp {
  std::shared_ptr<Core> app;
};

// Runs as the loop's first piece of work: the windows, then the setup hook, then ready.
gboolean start_up(gpointer data) {
  auto& app = static_cast<StartUp*>(data)->app;
  // A termination signal handled before this ran has ended the run already: nothing may be
  // created or started after the exit was handled.
  {
    std::lock_guard lock(app->gate->mu);
    if (app->gate->ended) return G_SOURCE_REMOVE;
  }
  gtk_window_set_default_icon(app->icon.get());
  for (const auto& def : app->manifest.windows) {
    if (!def.create_at_start) continue;
    create_window(app, def);
  }
  app->run_setup();
  app->deliver(RunEvent(RunEvent::Kind::ready));
  return G_SOURCE_REMOVE;
}

void free_start_up(gpointer data) { delete static_cast<StartUp*>(data); }

struct Pending {
  std::shared_ptr<detail::WebViewCore> view;
  std::string script;
};

gboolean run_pending(gpointer data) {
  auto& pending = *static_cast<Pending*>(data);
  run_in_page(*pending.view, std::move(pending.script));
  return G_SOURCE_REMOVE;
}

void drop_pending(gpointer data) { delete static_cast<Pending*>(data); }

// What the last closed window and every termination signal lead to. Once the loop is
// ending, a later request (a second signal during the shutdown) changes nothing.
void request_exit(Core& app) {
  {
    std::lock_guard lock(app.gate->mu);
    if (app.gate->ended) return;
  }
  auto event = app.deliver(RunEvent(RunEvent::Kind::exit_requested));
  if (!event.exit_prevented()) end_loop(app);
}

gboolean exit_on_signal(gpointer data) {
  request_exit(**static_cast<std::shared_ptr<Core>*>(data));
  return G_SOURCE_REMOVE;
}

void drop_app(gpointer data) { delete static_cast<std::shared_ptr<Core>*>(data); }

}  // namespace

void window_closed(Core& app) {
  if (--app.open_windows > 0) return;
  request_exit(app);
}

}  // namespace webkitgtk

namespace detail {

Result<std::shared_ptr<AppCore>> make_core(const AppManifest& manifest) {
  if (!gtk_init_check(nullptr, nullptr))
    return std::unexpected(Error{"GTK cannot be initialised (no display?)"});

  auto core = std::make_shared<webkitgtk::Core>();
  // Pages are decompressed once, here, so a broken asset fails the build rather than
  // leaving an empty window.
  for (const auto& def : manifest.windows) {
    if (!def.create_at_start) continue;
    const auto key = "/" + std::string(def.start_page);
    const Asset* asset = manifest.find_asset(key);
    if (!asset) return std::unexpected(Error{"no embedded asset " + key});
    auto page = decompress_asset(*asset);
    if (!page) return std::unexpected(page.error());
    core->start_pages.emplace(std::string(def.label), std::move(*page));
  }
  auto icon = webkitgtk::load_icon(manifest.icon_png);
  if (!icon) return std::unexpected(icon.error());
  core->icon = std::move(*icon);
  auto profile = webkitgtk::profile_folder(manifest.identifier);
  if (!profile) return std::unexpected(profile.error());
  core->profile_dir = std::move(*profile);
  return core;
}

}  // namespace detail

void App::run(RunHandler handler) && {
  auto app = std::static_pointer_cast<webkitgtk::Core>(core_);
  app->handler = std::move(handler);
  // The termination signals are exit requests on the UI thread, from before the setup hook
  // starts the service on. The watch is never destroyed: the process ends inside this call.
  const os::TerminationWatch signals([app] {
    g_idle_add_full(G_PRIORITY_HIGH, webkitgtk::exit_on_signal, new std::shared_ptr<webkitgtk::Core>(app),
                    webkitgtk::drop_app);
  });
  g_idle_add_full(G_PRIORITY_HIGH, webkitgtk::start_up, new webkitgtk::StartUp{app}, webkitgtk::free_start_up);
  gtk_main();
  if (app->downloads) app->downloads->abandon();
  app->deliver(RunEvent(RunEvent::Kind::loop_exit));
  // Out at once, as ExitProcess does on Windows: static destructors would run while the
  // detached threads (the readiness watcher, the reader of the service's standard error,
  // the signal watch) may still use what they destroy.
  std::fflush(nullptr);
  std::_Exit(0);
}

// Always queued, never run inline, even on the UI thread: the caller may hold locks, and
// scripts then run in the order they were handed over.
Eval WebView::eval(std::string script) const {
  std::lock_guard lock(core_->gate->mu);
  if (core_->gate->ended) return Eval::refused;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, webkitgtk::run_pending, new webkitgtk::Pending{core_, std::move(script)},
                        webkitgtk::drop_pending);
  g_source_attach(source, nullptr);  // the default context, the one gtk_main runs
  g_source_unref(source);
  return Eval::accepted;
}

}  // namespace vyn::shell
