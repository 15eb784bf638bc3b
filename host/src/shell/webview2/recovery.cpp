#include "shell/webview2/recovery.h"

#include <utility>

#include "os/win32/wide.h"
#include "ready/hook_calls.h"
#include "shell/page_return.h"
#include "shell/webview2/web_views.h"

namespace vyn::shell::webview2 {
namespace {

WebViewHost::Events web_view_events(Core& core, OpenWindow& w, unsigned generation);

// A new web view in place of the failed one, once what it needs is there: after a browser
// failure, the old browser gone and a new environment.
void replace(Core& core, OpenWindow& w, bool new_browser) {
  const std::uint32_t failed_browser = w.web.host() ? w.web.host()->browser_process_id() : 0;
  w.view->host = nullptr;
  auto create = [&core, &w] {
    if (!w.open || core.exiting) return w.web.replaced();
    check_page_to_return_to(w.view->shown, w.view->pending, *core.service_origin);
    open_web_view(core, w, "The web view of window " + w.view->label + " stopped and cannot be started again: ",
                  [&w](bool) { w.web.replaced(); });
  };
  // Closed from the loop, not inside the runtime's event.
  core.tasks.post([&core, &w, new_browser, failed_browser, create] {
    retire(w);
    if (!w.open || core.exiting) return w.web.replaced();
    if (!new_browser) return create();
    core.environments.after_browser_exit(failed_browser,
                                         [&core, create] { core.environments.renew(create); });
  });
}

// Sends the reload, from the loop, unless it is no longer due by then.
void reload_later(Core& core, OpenWindow& w) {
  core.tasks.post([&core, &w] {
    if (!w.open || !w.web.host() || !w.web.send_reload()) return;
    check_page_to_return_to(w.view->shown, w.view->pending, *core.service_origin);
    w.web.host()->navigate(os::to_wide(w.view->shown.address()));
  });
}

void failed(Core& core, OpenWindow& w, PageFailure failure) {
  if (!w.open || core.exiting) return;
  const RecoveryAction action = w.web.failed(failure, RecoveryPolicy::Clock::now());
  if (action == RecoveryAction::none) return;
  // Scripts from now on wait for the page to load again, behind those the old document
  // had shown; after too many failures, behind the error text on the loading page.
  if (w.web.gives_up()) {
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
      return reload_later(core, w);
  }
}

WebViewHost::Events web_view_events(Core& core, OpenWindow& w, unsigned generation) {
  auto current = [&w, generation] { return w.open && w.web.current(generation); };
  // Only a page the window may show is shown again after a crash: should some other one
  // have got in, the new web view does not take it up again.
  auto shows = [&core](std::wstring_view address) { return core.service_origin->shows(os::to_utf8(address)); };
  return {
      .document_started =
          [&w, current, shows](std::wstring_view address, bool error_page) {
            // The runtime's error page is no page of ours: what ran before is what the
            // reload is to show again.
            if (!current() || error_page) return;
            if (shows(address)) w.view->shown.navigated(os::to_utf8(address));
            w.web.document_started();
          },
      .source_changed =
          [&w, current, shows](std::wstring_view address) {
            // A move within the document (a fragment, the history API): its scripts stay.
            if (current() && shows(address)) w.view->shown.source_changed(os::to_utf8(address));
          },
      .navigated =
          [&core, &w, current, shows](const NavigationEnd& end) {
            if (!current()) return;
            if (end.success && shows(end.address)) w.view->shown.source_changed(os::to_utf8(end.address));
            const auto after = w.web.navigation_ended(
                {.success = end.success, .cancelled = end.cancelled(), .error_page = end.error_page});
            if (after.resend) reload_later(core, w);
            if (after.release) w.view->pending.page_loaded();
          },
      .process_failed = [&core, &w, current](PageFailure failure) { if (current()) failed(core, w, failure); },
      .later = [&core](std::function<void()> work) { core.tasks.post(std::move(work)); },
      .origin = core.service_origin,
  };
}

}  // namespace

void open_web_view(Core& core, OpenWindow& w, std::string failure_text, std::function<void(bool created)> done) {
  create_web_view(
      core, w, [&core, &w](unsigned generation) { return web_view_events(core, w, generation); },
      std::move(failure_text), std::move(done));
}

}  // namespace vyn::shell::webview2
