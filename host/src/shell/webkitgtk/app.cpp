// The application on GTK: the build, the event loop, the start-up order and the exit.
#include <cstdlib>

#include "os/fatal.h"
#include "shell/asset.h"
#include "shell/webkitgtk/core.h"

namespace vyn::shell {
namespace detail {

RunEvent deliver(const std::shared_ptr<AppCore>& app, RunEvent event) {
  app->handler(AppHandle(app), event);
  return event;
}

}  // namespace detail

using detail::AppCore;

namespace {

// Once the gate is shut every later eval is refused; then the loop is told to stop.
void end_loop(AppCore& app) {
  {
    std::lock_guard lock(app.gate->mu);
    app.gate->ended = true;
  }
  gtk_main_quit();
}

struct StartUp {
  std::shared_ptr<AppCore> app;
};

// Runs as the loop's first piece of work: the windows, then the setup hook, then ready.
gboolean start_up(gpointer data) {
  auto& app = static_cast<StartUp*>(data)->app;
  gtk_window_set_default_icon(app->icon);
  for (const auto& def : app->manifest.windows) {
    if (!def.create_at_start) continue;
    detail::create_window(app, def);
  }
  App handle_for_hook(app);
  if (auto done = app->setup(handle_for_hook); !done)
    os::fatal("the setup hook failed: " + done.error().message);
  detail::deliver(app, RunEvent(RunEvent::Kind::ready));
  return G_SOURCE_REMOVE;
}

void free_start_up(gpointer data) { delete static_cast<StartUp*>(data); }

}  // namespace

namespace detail {

void window_closed(const std::shared_ptr<AppCore>& app) {
  if (--app->open_windows > 0) return;
  auto event = deliver(app, RunEvent(RunEvent::Kind::exit_requested));
  if (!event.exit_prevented()) end_loop(*app);
}

}  // namespace detail

StateRegistry& AppHandle::registry() const { return core_->states; }

std::optional<Window> AppHandle::window(std::string_view label) const {
  return core_->windows.find(label);
}

Result<App> Builder::build(AppManifest manifest) {
  if (!setup_) return std::unexpected(Error{"no setup hook registered"});
  if (!gtk_init_check(nullptr, nullptr))
    return std::unexpected(Error{"GTK cannot be initialised (no display?)"});

  auto core = std::make_shared<AppCore>();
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
  auto icon = detail::load_icon(manifest.icon_png);
  if (!icon) return std::unexpected(icon.error());
  core->icon = *icon;
  auto profile = detail::profile_folder(manifest.identifier);
  if (!profile) return std::unexpected(profile.error());
  core->profile_dir = std::move(*profile);

  core->states = std::move(states_);
  core->setup = std::move(setup_);
  core->manifest = std::move(manifest);
  return App(std::move(core));
}

void App::run(RunHandler handler) && {
  auto app = core_;
  app->handler = std::move(handler);
  g_idle_add_full(G_PRIORITY_HIGH, start_up, new StartUp{app}, free_start_up);
  gtk_main();
  if (app->downloads) app->downloads->abandon();
  detail::deliver(app, RunEvent(RunEvent::Kind::loop_exit));
  std::exit(0);
}

}  // namespace vyn::shell
