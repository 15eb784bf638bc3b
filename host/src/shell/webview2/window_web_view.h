#pragma once
// A window's web view: the one that is current, the ones closed before it (kept until the
// end: the runtime may still hold handlers that point into them), its generation, and
// where its recovery stands (recovery.h), as one state:
//
//   live ──render process exited──▶ reload_requested ──sent──▶ reload_sent
//     ▲                                                          │ our document starts
//     │                                                          ▼
//     └──────────────── it loaded ◀──────────────────────── reload_loading
//   live ──browser gone, or a lasting hang──▶ replacing ──new view created──▶ live
//   every way back ends in given_up instead once the policy gives up on the page: the
//   loading page with an error text, and no more recoveries.
//
// Each new view is a new generation; events of an older one are ignored. Scripts held for
// the page (PendingScripts) may run once its page of ours has loaded: not on a cancelled
// navigation, not on the runtime's error page, and during a reload only on the success of
// the reload's own document. A reload the runtime cut short (its error page came after it,
// or it was cancelled) is sent again, a few times at most, so that nothing waits for a
// page that is never loaded. UI thread only.
#include <memory>
#include <vector>

#include "shell/recovery_policy.h"
#include "shell/script_release.h"
#include "shell/webview2/web_view.h"

namespace vyn::shell::webview2 {

class WindowWebView {
 public:
  enum class State { live, reload_requested, reload_sent, reload_loading, replacing, given_up };
  // How often a reload cut short is sent again before the scripts stop waiting for it.
  static constexpr unsigned kReloadResends = 3;

  explicit WindowWebView(RecoveryLimits limits = {}) : policy_(limits) {}

  State state() const { return state_; }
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
  void document_started();
  struct AfterLoad {
    bool release = false;  // held scripts may run now
    bool resend = false;   // the reload was cut short: send it again
  };
  // A top-level navigation of the current view ended.
  AfterLoad navigation_ended(const LoadEnd& end);

 private:
  State settled() const { return policy_.given_up() ? State::given_up : State::live; }
  AfterLoad resend();

  std::unique_ptr<WebViewHost> host_;
  std::vector<std::unique_ptr<WebViewHost>> retired_;
  unsigned generation_ = 0;
  State state_ = State::live;
  RecoveryPolicy policy_;
  // Within a reload: the runtime's error page has finished since the failure; our reload
  // ended without its document; how often it was sent again.
  bool error_page_done_ = false;
  bool reload_cut_ = false;
  unsigned resends_ = 0;
};

}  // namespace vyn::shell::webview2
