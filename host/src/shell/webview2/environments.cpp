#include "shell/webview2/environments.h"

#include <utility>

#include "shell/webview2/environment.h"
#include "shell/webview2/ui_timer.h"

namespace vyn::shell::webview2 {

void Environments::configure(std::vector<RuntimeEntry> runtime, std::filesystem::path profile, Hooks hooks) {
  runtime_ = std::move(runtime);
  profile_ = std::move(profile);
  hooks_ = std::move(hooks);
}

Result<void> Environments::request(std::function<void(HRESULT)> done) {
  // One-shot: some runtime versions answer a second time while a window is destroyed.
  auto handler = make_once_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this, done = std::move(done)](HRESULT hr, ICoreWebView2Environment* environment) -> HRESULT {
        if (SUCCEEDED(hr) && !environment) hr = E_POINTER;
        // Asked for by its interface, as the runtime's own loader does: the object the
        // runtime's export hands over need not be that interface itself.
        ComPtr<ICoreWebView2Environment> usable;
        if (SUCCEEDED(hr)) {
          usable = ComPtr<ICoreWebView2Environment>::retain(environment).query<ICoreWebView2Environment>();
          if (!usable) hr = E_NOINTERFACE;
        }
        if (SUCCEEDED(hr)) {
          current_ = std::move(usable);
          watch_browser_exit();
        }
        done(hr);
        return S_OK;
      });
  return start_environment(runtime_, profile_, handler.get());
}

void Environments::renew(std::function<void()> then) {
  after_renewal_.push_back(std::move(then));
  if (renewing_) return;
  renewing_ = true;
  auto finished = [this](HRESULT hr) {
    renewing_ = false;
    auto waiting = std::exchange(after_renewal_, {});
    if (FAILED(hr)) {
      hooks_.fail("The Microsoft Edge WebView2 Runtime could not be started again: " + hresult_text(hr));
      return;
    }
    for (auto& work : waiting) work();
  };
  if (auto requested = request(finished); !requested) {
    renewing_ = false;
    after_renewal_.clear();
    hooks_.fail(requested.error().message);
  }
}

void Environments::after_browser_exit(std::uint32_t pid, std::function<void()> then) {
  // Out of the runtime's event, whenever it runs: what waits creates a new environment.
  const auto id = exits_.wait(pid, [this, then = std::move(then)] { hooks_.later(then); });
  const auto wait = hears_browser_exit_ ? delays_.browser_exit_wait : delays_.browser_exit_back_off;
  run_after(wait, [this, id] { exits_.give_up_waiting(id); });
}

void Environments::watch_browser_exit() {
  hears_browser_exit_ = false;
  auto environment5 = current_.query<ICoreWebView2Environment5>();
  if (!environment5) return;
  // Every environment keeps its handler: each hears the exits of its own browsers, and a
  // browser another one shares is told by both, which only says the same thing twice.
  auto on_exit = make_callback<ICoreWebView2BrowserProcessExitedEventHandler>(
      [this](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs* args) {
        COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED;
        UINT32 pid = 0;
        if (args) {
          if (FAILED(args->lpVtbl->get_BrowserProcessExitKind(args, &kind))) kind = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED;
          if (FAILED(args->lpVtbl->get_BrowserProcessId(args, &pid))) pid = 0;
        }
        exits_.exited(kind, pid);
        return S_OK;
      });
  EventRegistrationToken token{};
  hears_browser_exit_ = SUCCEEDED(environment5->lpVtbl->add_BrowserProcessExited(environment5.get(), on_exit.get(), &token));
}

}  // namespace vyn::shell::webview2
