#pragma once
// A window's web view: the one that is current, the ones closed before it (kept until the
// end: the runtime may still hold handlers that point into them), its generation, and
// where its recovery stands (recovery.h), as one state:
//
//   live ──render process exited──▶ reload_requested ──sent──▶ reload_sent
//     ▲                                                          │ our document starts
//     │                                                          ▼
//     └──────────────── it loaded ◀──────────────────────── reload_loading
//   reload_sent ──cut short by the runtime──▶ reload_requested, a few times; then live
//   live ──browser gone, or a lasting hang──▶ replacing ──new view created──▶ live
//   every way back ends in given_up instead once the policy gives up on the page: the
//   loading page with an error text, and no more recoveries.
//
// Each new view is a new generation; events of an older one are ignored. The reload states
// are the shared ScriptRelease's, which also decides when the scripts held for the page
// (PendingScripts) may run and when a reload the runtime cut short is sent again; this
// keeps what is the window's own. UI thread only.
#include <memory>
#include <vector>

#include "shell/recovery_policy.h"
#include "shell/script_release.h"
#include "shell/webview2/web_view.h"

namespace vyn::shell::webview2 {

class WindowWebView {
 public:
  enum class State { live, reload_requested, reload_sent, reload_loading, replacing, given_up };

  explicit WindowWebView(RecoveryLimits limits = {}) : policy_(limits) {}

  State state() const;
  WebViewHost* host() const { return host_.get(); }
  bool current(unsigned generation) const { return generation == generation_; }

  // A new web view is on its way: its generation. Events of earlier ones are ignored.
  unsigned next_generation() { return ++generation_; }
  // The created web view becomes the current one; when the window has gone meanwhile it
  // is closed at once.
  void attach(std::unique_ptr<WebViewHost> host, bool window_open);
  // A web view that never became current (a creation that failed half-way).
  void keep(std::unique_ptr<WebViewHost> host);
  // Closes the current web view and keeps it with the others.
  void retire();

  // A failure of the current view: how the window gets its page back, and the state that
  // follows. `none` while a new view is on its way or once given up.
  RecoveryAction failed(PageFailure failure, RecoveryPolicy::Clock::time_point now);
  // Whether the page that comes back is the loading page with the error text.
  bool gives_up() const { return policy_.given_up(); }
  // A replacement exists (or could not be made): the recovery is over.
  void replaced();
  // Whether the reload is still to be sent; if so, it counts as sent from here on.
  bool send_reload();

  // A top-level document of ours started (not the runtime's error page).
  void document_started() { release_.document_started(); }
  // A top-level navigation of the current view ended.
  AfterLoad navigation_ended(const LoadEnd& end) { return release_.navigation_ended(end); }

 private:
  State settled() const { return policy_.given_up() ? State::given_up : State::live; }

  std::unique_ptr<WebViewHost> host_;
  std::vector<std::unique_ptr<WebViewHost>> retired_;
  unsigned generation_ = 0;
  // A new view is on its way in place of the failed one.
  bool replacing_ = false;
  RecoveryPolicy policy_;
  ScriptRelease release_;
};

}  // namespace vyn::shell::webview2
