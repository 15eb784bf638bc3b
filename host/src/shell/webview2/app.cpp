// The application on WebView2: the build, the event loop with the windows of the manifest
// and one web view in each, the setup hook once they all exist, scripts handed to the loop
// from any thread, and the exit request when the last window closes.
#include <windows.h>

#include <utility>

#include "os/exe_path.h"
#include "os/fatal.h"
#include "shell/asset.h"
#include "shell/webview2/core.h"
#include "shell/webview2/dpi_awareness.h"
#include "shell/webview2/environment.h"
#include "shell/webview2/internal_origin.h"
#include "shell/webview2/profile.h"
#include "shell/webview2/runtime_locator.h"
#include "shell/webview2/startup_failure.h"
#include "shell/webview2/task_pump.h"

namespace vyn::shell {
namespace detail {

WebViewCore::WebViewCore(std::weak_ptr<webview2::Core> owner, std::string window_label, std::wstring start_page)
    : app(std::move(owner)),
      label(std::move(window_label)),
      shown(std::move(start_page)),
      pending([this](const std::string& script) {
        if (!host) return;
        host->execute(script);
        shown.script_ran(script);
      }) {}

void WebViewCore::detach() {
  host = nullptr;
  pending.close();
}

Result<std::shared_ptr<AppCore>> make_core(const AppManifest& manifest) {
  auto core = std::make_shared<webview2::Core>();
  // Decompressed here, so that a damaged asset stops the build instead of a page load.
  for (const auto& asset : manifest.assets) {
    auto bytes = decompress_asset(asset);
    if (!bytes) return std::unexpected(bytes.error());
    core->assets.emplace(std::string(asset.key), webview2::ServedAsset{std::string(asset.mime_type), std::move(*bytes)});
  }
  for (const auto& window : manifest.windows)
    if (!core->assets.contains("/" + std::string(window.start_page)))
      return std::unexpected(Error{"the start page of window " + std::string(window.label) + " is not an embedded asset"});
  return core;
}

}  // namespace detail

namespace webview2 {
namespace {

// The user has closed every window, or the exit is under way.
bool closing(const Core& core) {
  if (core.exiting) return true;
  if (!core.windows_opened) return false;
  for (const auto& w : core.open_windows)
    if (w->open) return false;
  return true;
}

// Start-up failures reported from inside a runtime callback are shown from the task queue,
// because a message box must not run its modal loop inside the runtime's callback. One that
// comes once the windows are closed belongs to that end (the runtime aborts what it was
// still creating for them): the exit goes on as after any close.
void fail_later(Core& core, std::string message) {
  core.tasks.post([&core, message = std::move(message)] {
    if (!closing(core)) fail_startup(core.manifest.product_name, message);
  });
}

void run_setup(Core& core) {
  // A window closed before its web view was ready: the exit is already under way, and a
  // service started now would outlive the launcher.
  if (core.exiting) return;
  core.run_setup();
  core.deliver(RunEvent(RunEvent::Kind::ready));
}

void request_exit(Core& core) {
  if (core.deliver(RunEvent(RunEvent::Kind::exit_requested)).exit_prevented()) return;
  core.exiting = true;
  PostQuitMessage(0);
}

void window_destroyed(Core& core, OpenWindow& w) {
  w.open = false;
  w.view->detach();
  if (w.host) w.host->close();
  for (const auto& other : core.open_windows)
    if (other->open) return;
  // Outside the window procedure: the handler waits for the service to end.
  core.tasks.post([&core] { request_exit(core); });
}

void open_window(const std::shared_ptr<Core>& app, const WindowDefinition& definition) {
  Core& core = *app;
  auto w = std::make_unique<OpenWindow>();
  OpenWindow* self = w.get();
  self->definition = &definition;
  self->view = std::make_shared<detail::WebViewCore>(app, std::string(definition.label),
                                                     internal_url(definition.start_page));

  WindowEvents events{
      .resized = [self](RECT client, bool minimized) { if (self->host) self->host->fit(client, minimized); },
      .moved = [self] { if (self->host) self->host->parent_moved(); },
      .focused = [self] { if (self->host) self->host->focus(); },
      .destroyed = [&core, self] { window_destroyed(core, *self); },
  };
  auto window = MainWindow::create(definition, std::move(events));
  if (!window)
    fail_startup(core.manifest.product_name,
                 "The window " + std::string(definition.label) + " cannot be created: " + window.error().message);
  self->window = std::move(*window);
  core.windows.add(Window{self->view->label, WebView(self->view)});
  core.open_windows.push_back(std::move(w));
}

// The setup hook runs once every start-up window has its web view (or is gone already).
void web_view_settled(Core& core) {
  if (--core.web_views_to_come == 0) core.tasks.post([&core] { run_setup(core); });
}

// The web view joins its window; one whose window went meanwhile is closed at once.
void attach(OpenWindow& w, std::unique_ptr<WebViewHost> host) {
  if (!w.open) {
    host->close();
    w.retired.push_back(std::move(host));
    return;
  }
  w.host = std::move(host);
  w.view->host = w.host.get();
}

void replace_web_view(Core& core, OpenWindow& w);

// The web view's browser or page process died. Scripts from now on wait for the new web
// view's page, behind those the old one had shown; the replacement itself is made from the
// loop, not inside the runtime's event.
void web_view_died(Core& core, OpenWindow& w) {
  if (w.replacing || !w.open) return;
  w.replacing = true;
  w.view->host = nullptr;
  w.view->pending.restart(w.view->shown.take_scripts());
  core.tasks.post([&core, &w] { replace_web_view(core, w); });
}

WebViewHost::Events web_view_events(Core& core, OpenWindow& w) {
  return {
      .wanted = [&core, &w] { return w.open && !core.exiting; },
      .navigated =
          [view = w.view](std::wstring_view address) {
            view->shown.navigated(address);
            // The first completed navigation is the page's, loaded or failed: either way
            // there is no reason to hold scripts back any longer.
            view->pending.page_loaded();
          },
      .process_failed = [&core, &w] { web_view_died(core, w); },
  };
}

// A new web view in the same window, showing what the old one showed: the service's page
// after the hand-over, else the loading page with the scripts that ran in it. The launcher
// behind it (its service and its readiness watcher) never notices.
void replace_web_view(Core& core, OpenWindow& w) {
  if (w.host) {
    w.host->close();
    w.retired.push_back(std::move(w.host));
  }
  if (!w.open || core.exiting) return;
  WebViewHost::create(core.environment, w.window->hwnd(), *w.definition, core.assets, w.view->shown.address(),
                      web_view_events(core, w), [&core, &w](Result<std::unique_ptr<WebViewHost>> created) {
                        w.replacing = false;
                        if (!created) {
                          if (w.open)
                            fail_later(core, "The web view of window " + w.view->label +
                                                 " stopped and cannot be started again: " + created.error().message);
                          return;
                        }
                        attach(w, std::move(*created));
                      });
}

void start_web_view(Core& core, OpenWindow& w) {
  if (!w.open) {
    web_view_settled(core);
    return;
  }
  WebViewHost::create(core.environment, w.window->hwnd(), *w.definition, core.assets, w.view->shown.address(),
                      web_view_events(core, w), [&core, &w](Result<std::unique_ptr<WebViewHost>> created) {
                        // A window closed meanwhile: the runtime aborts its web view, and that
                        // is part of the exit, not a failure.
                        if (!created && w.open) {
                          fail_later(core, "The web view of window " + w.view->label +
                                               " cannot be created: " + created.error().message);
                          return;
                        }
                        if (created) attach(w, std::move(*created));
                        web_view_settled(core);
                      });
}

void start_web_views(Core& core) {
  for (auto& w : core.open_windows) start_web_view(core, *w);
}

}  // namespace
}  // namespace webview2

namespace wv = webview2;

void App::run(RunHandler handler) && {
  // The loop never returns, so this frame and everything it refers to live until the end.
  const auto app = std::static_pointer_cast<wv::Core>(core_);
  wv::Core& core = *app;
  core.handler = std::move(handler);
  const std::string title(core.manifest.product_name);

  wv::enable_per_monitor_dpi_awareness();
  if (HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(hr))
    os::fatal("COM cannot be set up on the UI thread: " + wv::hresult_text(hr));
  auto exe = os::current_exe_path();
  if (!exe) os::fatal("the executable's path cannot be resolved: " + exe.error().message);
  // Looked for before any window opens: without a runtime there is nothing to show.
  auto runtime = wv::locate_runtime(exe->parent_path(), wv::system_registry());
  if (!runtime) wv::fail_startup(title, runtime.error().message);
  auto profile = wv::profile_folder(core.manifest.identifier);
  if (!profile) wv::fail_startup(title, "The web view's profile folder cannot be placed: " + profile.error().message);

  // The environment is asked for before any window opens: a loader that finds no runtime
  // says so at once, and the user gets the message without a window flashing up first.
  // One-shot: some runtime versions answer a second time while a window is destroyed.
  auto on_environment = wv::make_once_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&core](HRESULT hr, ICoreWebView2Environment* environment) -> HRESULT {
        if (SUCCEEDED(hr) && !environment) hr = E_POINTER;
        // Asked for by its interface, as the runtime's own loader does: the object the
        // runtime's export hands over need not be that interface itself.
        wv::ComPtr<ICoreWebView2Environment> usable;
        if (SUCCEEDED(hr)) {
          usable = wv::ComPtr<ICoreWebView2Environment>::retain(environment).query<ICoreWebView2Environment>();
          if (!usable) hr = E_NOINTERFACE;
        }
        if (FAILED(hr)) {
          wv::fail_later(core, "The Microsoft Edge WebView2 Runtime could not be started: " + wv::hresult_text(hr));
          return S_OK;
        }
        core.environment = std::move(usable);
        if (core.windows_opened) wv::start_web_views(core);
        return S_OK;
      });
  if (auto started = wv::start_environment(*runtime, *profile, on_environment.get()); !started)
    wv::fail_startup(title, started.error().message);

  auto pump = wv::TaskPump::create(core.tasks);
  if (!pump) wv::fail_startup(title, "The UI thread's task window cannot be created: " + pump.error().message);
  for (const auto& definition : core.manifest.windows)
    if (definition.create_at_start) wv::open_window(app, definition);
  core.web_views_to_come = core.open_windows.size();
  core.windows_opened = true;
  // The runtime answers through the message loop, but should it have answered already:
  if (core.environment) wv::start_web_views(core);

  MSG msg{};
  BOOL got = 0;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (got < 0) os::fatal("the UI thread's message loop failed: " + wv::hresult_text(HRESULT_FROM_WIN32(GetLastError())));
  const int exit_code = static_cast<int>(msg.wParam);

  // From here on every script is refused.
  core.tasks.close();
  core.deliver(RunEvent(RunEvent::Kind::loop_exit));
  for (auto& w : core.open_windows)
    if (w->host) w->host->close();
  core.environment.reset();
  pump->reset();
  CoUninitialize();
  // At once, without static destructors: the readiness watcher is never joined and may
  // still be running.
  ExitProcess(static_cast<UINT>(exit_code));
}

Eval WebView::eval(std::string script) const {
  auto app = core_->app.lock();
  if (!app) return Eval::refused;
  const bool taken = app->tasks.post([view = core_, script = std::move(script)]() mutable {
    view->pending.add(std::move(script));
  });
  return taken ? Eval::accepted : Eval::refused;
}

}  // namespace vyn::shell
