#include "shell/webkitgtk/recovery.h"

#include "ready/hook_calls.h"
#include "shell/page_return.h"

namespace vyn::shell::webkitgtk {
namespace {

void load_shown_page(detail::WebViewCore& core) {
  if (core.origin) check_page_to_return_to(core.shown, core.pending, *core.origin);
  if (core.shown.is_start_page())
    load_start_page(core);
  else
    webkit_web_view_load_uri(core.view, core.shown.address().c_str());
}

void page_failed(detail::WebViewCore& core, PageFailure failure) {
  if (!core.view) return;
  const RecoveryAction action = core.recovery.failed(failure, RecoveryPolicy::Clock::now());
  if (action == RecoveryAction::none) return;
  // Scripts from now on wait for the page to load again, behind those the old document
  // had shown; after too many failures, behind the error text on the loading page.
  if (core.recovery.given_up()) {
    core.shown.show_start_page();
    core.pending.restart({error_hook_call(gave_up_text(core.product_name))});
  } else {
    core.pending.restart(core.shown.take_scripts());
  }
  switch (action) {
    case RecoveryAction::none:
      return;
    // The view outlives its web process, and a new view would get no more than a load in
    // this one gives: every way back is that load.
    case RecoveryAction::reload:
    case RecoveryAction::replace:
    case RecoveryAction::new_engine:
      core.release.reload_requested();
      return reload_later(core);
  }
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  // Termination through the API is the application's own request, which this one never
  // makes; the other reasons are the page's process lost.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  page_failed(*static_cast<detail::WebViewCore*>(data), PageFailure::page_lost);
}

}  // namespace

void reload_later(detail::WebViewCore& core) {
  // From the loop, not inside the engine's signal.
  core.tasks->post([view = core.shared_from_this()] {
    if (!view->view || !view->release.reload_due()) return;
    view->release.reload_sent();
    load_shown_page(*view);
  });
}

void load_start_page(detail::WebViewCore& core) {
  webkit_web_view_load_html(core.view, core.start_html.c_str(), core.start_address.c_str());
}

void recover_page_process(WebKitWebView* view, detail::WebViewCore& core) {
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &core);
}

}  // namespace vyn::shell::webkitgtk
