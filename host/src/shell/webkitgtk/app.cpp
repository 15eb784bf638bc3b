// The application on GTK: the build, the event loop, the start-up order, work handed to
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

gboolean quit_loop(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// Once the queue is closed every later task is refused; then the loop is told to stop, from
// a turn of the loop at GDK's own priority. A source of higher priority that became ready
// while the loop polled (the termination signal's, posted from the signal thread) makes
// GLib skip the check of GDK's event source in that turn, and on Wayland that source then
// still holds the display's read prepared: the round trip that gtk_main makes once the loop
// has stopped would wait for that read for ever. In a turn at GDK's priority its check runs
// and the read is done or given up.
void end_loop(Core& app) {
  app.ending = true;
  app.tasks->close();
  g_idle_add_full(GDK_PRIORITY_EVENTS, quit_loop, nullptr, nullptr);
}

// Runs as the loop's first piece of work: the windows, then the setup hook, then ready.
void start_up(const std::shared_ptr<Core>& app) {
  gtk_window_set_default_icon(app->icon.get());
  for (const auto& def : app->manifest.windows) {
    if (!def.create_at_start) continue;
    create_window(app, def);
  }
  app->run_setup();
  // The setup hook has named the service's port by now; the views show only the loading
  // page until the service answers, which leaves the rule list time to compile.
  if (const auto port = app->service_origin->port(); port != 0)
    TopFrameFilter::compile(app->top_frames, app->profile_dir + "/content-rules", port);
  app->deliver(RunEvent(RunEvent::Kind::ready));
}

// What the last closed window and every termination signal lead to. Once the loop is
// ending, a later request (a second signal during the shutdown) changes nothing.
void request_exit(Core& app) {
  if (app.ending) return;
  auto event = app.deliver(RunEvent(RunEvent::Kind::exit_requested));
  if (!event.exit_prevented()) end_loop(app);
}

// The queue's tasks, in the order they came. A task that ended the loop ends the batch
// too: nothing may be created or started after the exit was handled.
gboolean run_tasks(gpointer data) {
  auto& app = *static_cast<std::shared_ptr<Core>*>(data);
  for (auto& task : app->tasks->take()) {
    if (app->ending) break;
    task();
  }
  return G_SOURCE_REMOVE;
}

// A termination signal is not queued behind the page's scripts: it comes first, as a
// source of its own at a higher priority than the queue's.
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
  // An idle source of the default context (the one gtk_main runs) takes what the queue
  // holds; g_idle_add may be called from any thread.
  app->tasks->set_waker([app] {
    g_idle_add_full(G_PRIORITY_DEFAULT, webkitgtk::run_tasks, new std::shared_ptr<webkitgtk::Core>(app),
                    webkitgtk::drop_app);
  });
  // The termination signals are exit requests on the UI thread, from before the setup hook
  // starts the service on. The watch is never destroyed: the process ends inside this call.
  const os::TerminationWatch signals([app] {
    g_idle_add_full(G_PRIORITY_HIGH, webkitgtk::exit_on_signal, new std::shared_ptr<webkitgtk::Core>(app),
                    webkitgtk::drop_app);
  });
  // A signal handled before this runs has ended the run: the queue is closed by then.
  app->tasks->post([app] { webkitgtk::start_up(app); });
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
  const bool taken = core_->tasks->post([view = core_, script = std::move(script)]() mutable {
    webkitgtk::run_in_page(*view, std::move(script));
  });
  return taken ? Eval::accepted : Eval::refused;
}

}  // namespace vyn::shell
