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
#include "shell/webview2/profile.h"
#include "shell/webview2/runtime_locator.h"
#include "shell/webview2/startup_failure.h"
#include "shell/webview2/task_pump.h"

namespace vyn::shell {
namespace detail {

WebViewCore::WebViewCore(std::weak_ptr<webview2::Core> owner, std::string window_label)
    : app(std::move(owner)), label(std::move(window_label)), pending([this](const std::string& script) {
        if (host) host->execute(script);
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

// Start-up failures reported from inside a runtime callback are shown from the task queue,
// because a message box must not run its modal loop inside the runtime's callback.
void fail_later(Core& core, std::string message) {
  core.tasks.post([title = std::string(core.manifest.product_name), message = std::move(message)] {
    fail_startup(title, message);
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
  self->view = std::make_shared<detail::WebViewCore>(app, std::string(definition.label));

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

void start_web_view(Core& core, OpenWindow& w) {
  if (!w.open) {
    web_view_settled(core);
    return;
  }
  WebViewHost::create(core.environment, w.window->hwnd(), *w.definition, core.assets,
                      [view = w.view] { view->pending.page_loaded(); },
                      [&core, &w](Result<std::unique_ptr<WebViewHost>> created) {
                        if (!created) {
                          fail_later(core, "The web view of window " + w.view->label +
                                               " cannot be created: " + created.error().message);
                          return;
                        }
                        if (w.open) {
                          w.host = std::move(*created);
                          w.view->host = w.host.get();
                        } else {
                          (*created)->close();
                        }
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
  auto on_environment = wv::make_callback<wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&core](HRESULT hr, wv::ICoreWebView2Environment* environment) -> HRESULT {
        if (SUCCEEDED(hr) && !environment) hr = E_POINTER;
        if (FAILED(hr)) {
          wv::fail_later(core, "The Microsoft Edge WebView2 Runtime could not be started: " + wv::hresult_text(hr));
          return S_OK;
        }
        core.environment = wv::ComPtr<wv::ICoreWebView2Environment>::retain(environment);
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
