// The application on WebView2: the build, the event loop with the windows of the manifest
// and one web view in each, the setup hook once they all exist, scripts handed to the loop
// from any thread, and the exit request when the last window closes.
#include <windows.h>

#include <utility>

#include "os/exe_path.h"
#include "os/fatal.h"
#include "os/win32/wide.h"
#include "shell/asset.h"
#include "shell/webview2/internal_origin.h"
#include "shell/webview2/profile.h"
#include "shell/webview2/recovery.h"
#include "shell/webview2/runtime_locator.h"
#include "shell/webview2/running_app.h"
#include "shell/webview2/startup_failure.h"
#include "shell/webview2/task_pump.h"
#include "shell/webview2/web_views.h"

namespace vyn::shell {
namespace detail {

WebViewCore::WebViewCore(std::weak_ptr<webview2::Core> owner, std::string window_label, std::wstring start_page)
    : app(std::move(owner)),
      label(std::move(window_label)),
      shown(os::to_utf8(start_page)),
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

void run_setup(Core& core) {
  // Every window closed before its web view was ready, or the exit is under way: a
  // service started now would only be ended again, or outlive the launcher.
  if (closing(core)) return;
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
  if (w.web.host()) w.web.host()->close();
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
      .resized = [self](RECT client, bool minimized) { if (auto* h = self->web.host()) h->fit(client, minimized); },
      .moved = [self] { if (auto* h = self->web.host()) h->parent_moved(); },
      .focused = [self] { if (auto* h = self->web.host()) h->focus(); },
      // The controller is closed while its parent still exists, as WebView2's samples do.
      .closing = [self] { if (auto* h = self->web.host()) h->close(); },
      .destroyed = [&core, self] { window_destroyed(core, *self); },
  };
  auto window = MainWindow::create(definition, std::move(events));
  if (!window)
    fail_startup(core.manifest.product_name,
                 "The window " + std::string(definition.label) + " cannot be created: " + window.error().message,
                 core.main_window);
  self->window = std::move(*window);
  if (!core.main_window) core.main_window = self->window->hwnd();
  core.windows.add(Window{self->view->label, WebView(self->view)});
  core.open_windows.push_back(std::move(w));
}

// The setup hook runs once every start-up window has its web view (or is gone already).
void web_view_settled(Core& core) {
  if (--core.web_views_to_come == 0) core.tasks.post([&core] { run_setup(core); });
}

void start_web_view(Core& core, OpenWindow& w) {
  if (!w.open) return web_view_settled(core);
  open_web_view(core, w, "The web view of window " + w.view->label + " cannot be created: ",
                [&core](bool) { web_view_settled(core); });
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
  core.ui_thread = GetCurrentThreadId();
  const std::string title(core.manifest.product_name);

  if (HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE); FAILED(hr))
    os::fatal("COM cannot be set up on the UI thread: " + wv::hresult_text(hr));
  auto exe = os::current_exe_path();
  if (!exe) os::fatal("cannot resolve current exe path: " + exe.error().message);
  // Looked for before any window opens: without a runtime there is nothing to show.
  auto runtime = wv::locate_runtime(exe->parent_path(), wv::system_registry());
  if (!runtime) wv::fail_startup(title, runtime.error().message);
  auto profile = wv::profile_folder(core.manifest.identifier);
  if (!profile) wv::fail_startup(title, "The web view's profile folder cannot be placed: " + profile.error().message);

  core.environments.configure(std::move(*runtime), std::move(*profile),
                              {.later = [&core](std::function<void()> work) { core.tasks.post(std::move(work)); },
                               .fail = [&core](std::string message) { wv::fail_later(core, std::move(message)); }});
  // No explicit taskbar identity (AppUserModelID): Windows then derives one from the
  // executable's path, the same for this window and for any shortcut to the exe (the
  // installer's Start-menu entry, a pinned one), so they share one taskbar button. An
  // explicit id would have to be set on every shortcut as well, which the installer cannot
  // do; and one launcher folder is one application, as the single-instance guard has it.

  // The environment is asked for before any window opens: a loader that finds no runtime
  // says so at once, and the user gets the message without a window flashing up first.
  auto started = core.environments.request([&core](HRESULT hr) {
    if (FAILED(hr)) {
      wv::fail_later(core, "The Microsoft Edge WebView2 Runtime could not be started: " + wv::hresult_text(hr));
      return;
    }
    if (core.windows_opened) wv::start_web_views(core);
  });
  if (!started) wv::fail_startup(title, started.error().message);

  auto pump = wv::TaskPump::create(core.tasks);
  if (!pump) wv::fail_startup(title, "The UI thread's task window cannot be created: " + pump.error().message);
  for (const auto& definition : core.manifest.windows)
    if (definition.create_at_start) wv::open_window(app, definition);
  core.web_views_to_come = core.open_windows.size();
  core.windows_opened = true;
  // The runtime answers through the message loop, but should it have answered already:
  if (core.environments.current()) wv::start_web_views(core);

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
    if (w->web.host()) w->web.host()->close();
  core.environments.close();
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
