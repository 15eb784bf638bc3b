#include "shell/webview2/web_views.h"

#include <utility>

#include "os/win32/wide.h"
#include "shell/webview2/creation_retry.h"
#include "shell/webview2/environment.h"
#include "shell/webview2/recovery.h"
#include "shell/webview2/startup_failure.h"
#include "shell/webview2/ui_timer.h"

namespace vyn::shell::webview2 {

bool closing(const Core& core) {
  if (core.exiting) return true;
  if (!core.windows_opened) return false;
  for (const auto& w : core.open_windows)
    if (w->open) return false;
  return true;
}

void fail_later(Core& core, std::string message) {
  core.tasks.post([&core, message = std::move(message)] {
    if (!closing(core)) fail_startup(core.manifest.product_name, message, core.main_window);
  });
}

Result<void> request_environment(Core& core, std::function<void(HRESULT)> done) {
  // One-shot: some runtime versions answer a second time while a window is destroyed.
  auto handler = make_once_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&core, done = std::move(done)](HRESULT hr, ICoreWebView2Environment* environment) -> HRESULT {
        if (SUCCEEDED(hr) && !environment) hr = E_POINTER;
        // Asked for by its interface, as the runtime's own loader does: the object the
        // runtime's export hands over need not be that interface itself.
        ComPtr<ICoreWebView2Environment> usable;
        if (SUCCEEDED(hr)) {
          usable = ComPtr<ICoreWebView2Environment>::retain(environment).query<ICoreWebView2Environment>();
          if (!usable) hr = E_NOINTERFACE;
        }
        if (SUCCEEDED(hr)) {
          core.environment = std::move(usable);
          ++core.environment_number;
          core.browser_gone = false;
          watch_browser_exit(core);
        }
        done(hr);
        return S_OK;
      });
  return start_environment(core.runtime, core.profile, handler.get());
}

void renew_environment(Core& core, std::function<void()> then) {
  core.after_renewal.push_back(std::move(then));
  if (core.renewing) return;
  core.renewing = true;
  auto finished = [&core](HRESULT hr) {
    core.renewing = false;
    auto waiting = std::exchange(core.after_renewal, {});
    if (FAILED(hr)) {
      fail_later(core, "The Microsoft Edge WebView2 Runtime could not be started again: " + hresult_text(hr));
      return;
    }
    for (auto& work : waiting) work();
  };
  if (auto requested = request_environment(core, finished); !requested) {
    core.renewing = false;
    core.after_renewal.clear();
    fail_later(core, requested.error().message);
  }
}

void attach(OpenWindow& w, std::unique_ptr<WebViewHost> host) {
  if (!w.open) {
    host->close();
    w.retired.push_back(std::move(host));
    return;
  }
  w.host = std::move(host);
  w.view->host = w.host.get();
}

void retire(OpenWindow& w) {
  if (w.view->host == w.host.get()) w.view->host = nullptr;
  if (!w.host) return;
  w.host->close();
  w.retired.push_back(std::move(w.host));
}

namespace {

struct Attempt {
  std::string failure_text;
  std::function<void(bool)> done;
  unsigned made = 0;
};

void attempt(Core& core, OpenWindow& w, std::shared_ptr<Attempt> a) {
  ++a->made;
  const unsigned number = ++w.web_view_number;
  WebViewHost::create(core.environment, w.window->hwnd(), *w.definition, core.assets, os::to_wide(w.view->shown.address()),
                      web_view_events(core, w, number),
                      [&core, &w, a](std::expected<std::unique_ptr<WebViewHost>, CreationFailure> created) {
                        if (created) {
                          attach(w, std::move(*created));
                          return a->done(true);
                        }
                        if (created.error().half_started) w.retired.push_back(std::move(created.error().half_started));
                        const bool wanted = w.open && !closing(core);
                        if (retry_web_view_creation(created.error().hr, wanted, a->made)) {
                          // Outside the runtime's callback, after a moment, from a new
                          // environment: the old one may belong to a browser that is going.
                          run_after(kWebViewCreationRetryDelay, [&core, &w, a] {
                            if (!w.open || closing(core)) return a->done(false);
                            renew_environment(core, [&core, &w, a] { attempt(core, w, a); });
                          });
                          return;
                        }
                        // A window closed meanwhile: the runtime aborts its web view, and that
                        // is part of the exit, not a failure.
                        if (wanted) fail_later(core, a->failure_text + created.error().error.message);
                        a->done(false);
                      });
}

}  // namespace

void create_web_view(Core& core, OpenWindow& w, std::string failure_text, std::function<void(bool created)> done) {
  attempt(core, w, std::make_shared<Attempt>(Attempt{std::move(failure_text), std::move(done)}));
}

}  // namespace vyn::shell::webview2
