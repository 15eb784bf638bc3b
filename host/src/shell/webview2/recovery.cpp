#include "shell/webview2/recovery.h"

#include <utility>

#include "os/win32/wide.h"
#include "ready/hook_calls.h"
#include "shell/webview2/ui_timer.h"
#include "shell/webview2/web_views.h"

namespace vyn::shell::webview2 {
namespace {

// Runs what waits for the old browser process to have gone, once.
void browser_has_gone(Core& core) {
  for (auto& work : std::exchange(core.after_browser_exit, {})) work();
}

// `then` once the browser process of the current environment has gone: when the
// environment says so (BrowserProcessExited), or after a back-off where it cannot.
void when_browser_gone(Core& core, std::function<void()> then) {
  if (core.browser_gone) return then();
  core.after_browser_exit.push_back(std::move(then));
  if (core.after_browser_exit.size() > 1) return;
  const auto wait = core.hears_browser_exit ? core.delays.browser_exit_wait : core.delays.browser_exit_back_off;
  run_after(wait, [&core, number = core.environment_number] {
    if (number == core.environment_number) browser_has_gone(core);
  });
}

// A new web view in place of the failed one, once what it needs is there.
void replace(Core& core, OpenWindow& w, bool new_browser) {
  w.replacing = true;
  w.scripts.forget_reload();
  ++w.web_view_number;  // the old view's events are ignored from here on
  w.view->host = nullptr;
  auto create = [&core, &w] {
    if (!w.open || core.exiting) return;
    create_web_view(core, w, "The web view of window " + w.view->label + " stopped and cannot be started again: ",
                    [&w](bool) { w.replacing = false; });
  };
  // Closed from the loop, not inside the runtime's event.
  core.tasks.post([&core, &w, new_browser, create] {
    retire(w);
    if (!w.open || core.exiting) return;
    if (!new_browser) return create();
    when_browser_gone(core, [&core, create] { renew_environment(core, create); });
  });
}

void failed(Core& core, OpenWindow& w, PageFailure failure) {
  if (w.replacing || !w.open || core.exiting) return;
  const RecoveryAction action = w.recovery.failed(failure, RecoveryPolicy::Clock::now());
  if (action == RecoveryAction::none) return;
  // Scripts from now on wait for the page to load again, behind those the old document
  // had shown; after too many failures, behind the error text on the loading page.
  if (w.recovery.given_up()) {
    w.view->shown.show_start_page();
    w.view->pending.restart({error_hook_call(gave_up_text(core.manifest.product_name))});
  } else {
    w.view->pending.restart(w.view->shown.take_scripts());
  }
  switch (action) {
    case RecoveryAction::none:
      return;
    case RecoveryAction::new_engine:
      return replace(core, w, true);
    case RecoveryAction::replace:
      return replace(core, w, false);
    case RecoveryAction::reload:
      // The runtime shows its error page in the view; ours loads again in its place.
      w.scripts.reload_requested();
      core.tasks.post([&w, number = w.web_view_number] {
        if (!w.open || !w.scripts.reload_due() || w.web_view_number != number || !w.host) return;
        w.scripts.reload_sent();
        w.host->navigate(os::to_wide(w.view->shown.address()));
      });
      return;
  }
}

}  // namespace

WebViewHost::Events web_view_events(Core& core, OpenWindow& w, unsigned number) {
  auto current = [&w, number] { return w.open && w.web_view_number == number; };
  return {
      .document_started =
          [&core, &w, current](std::wstring_view address, bool error_page) {
            // The runtime's error page is no page of ours: what ran before is what the
            // reload is to show again.
            if (!current() || error_page) return;
            // Only a page the window may show is shown again after a crash: should some
            // other one have got in, the new web view does not take it up again.
            if (core.service_origin->shows(os::to_utf8(address))) w.view->shown.navigated(os::to_utf8(address));
            w.scripts.document_started();
          },
      .navigated =
          [&core, &w, current](const NavigationEnd& end) {
            if (!current()) return;
            if (end.success && core.service_origin->shows(os::to_utf8(end.address)))
              w.view->shown.source_changed(os::to_utf8(end.address));
            if (w.scripts.releases({.success = end.success, .cancelled = end.cancelled(), .error_page = end.error_page}))
              w.view->pending.page_loaded();
          },
      .process_failed = [&core, &w, current](PageFailure failure) { if (current()) failed(core, w, failure); },
      .later = [&core](std::function<void()> work) { core.tasks.post(std::move(work)); },
      .origin = core.service_origin,
  };
}

void watch_browser_exit(Core& core) {
  core.hears_browser_exit = false;
  auto environment5 = core.environment.query<ICoreWebView2Environment5>();
  if (!environment5) return;
  auto on_exit = make_callback<ICoreWebView2BrowserProcessExitedEventHandler>(
      [&core, number = core.environment_number](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) {
        if (number != core.environment_number) return S_OK;
        core.browser_gone = true;
        // Out of the runtime's event: what waits creates a new environment.
        core.tasks.post([&core] { browser_has_gone(core); });
        return S_OK;
      });
  EventRegistrationToken token{};
  core.hears_browser_exit =
      SUCCEEDED(environment5->lpVtbl->add_BrowserProcessExited(environment5.get(), on_exit.get(), &token));
}

}  // namespace vyn::shell::webview2
