#pragma once
// When a web view whose processes failed is brought back, and how. WebView2 reports three
// failures that leave the window without a working page (ProcessFailed kinds):
//   - BROWSER_PROCESS_EXITED: the controller is closed by the runtime; a new one is needed,
//     from a new environment once the old browser process has gone.
//   - RENDER_PROCESS_EXITED: the runtime shows an error page in the same view; loading the
//     page again in that view brings it back.
//   - RENDER_PROCESS_UNRESPONSIVE: raised again every few seconds while the page hangs. A
//     page that answers again after a moment keeps its state; only one that keeps hanging
//     is replaced by a new view.
// A page that keeps crashing is not brought back without end: after a few recoveries in a
// short time the window shows an error text instead. UI thread only; the clock is passed
// in, so that tests can use their own.
#include <chrono>
#include <deque>
#include <optional>

namespace vyn::shell::webview2 {

struct RecoveryLimits {
  // How long "unresponsive" reports have to keep coming before the view is replaced. A
  // silence this long between two reports ends a hang.
  std::chrono::milliseconds unresponsive_for = std::chrono::seconds(10);
  // At most this many recoveries within `recovery_window`; the next failure gives up.
  unsigned recoveries = 3;
  std::chrono::milliseconds recovery_window = std::chrono::minutes(5);
};

enum class ProcessFailure { browser_exited, render_exited, unresponsive };

enum class RecoveryAction {
  none,          // nothing to do (yet)
  reload,        // load the page again in the same view
  replace,       // close the view and create a new one (same environment)
  new_browser,   // the browser is gone: a new environment, then a new view
  give_up,       // too many failures: show the error text, recover no more
};

class RecoveryPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RecoveryPolicy(RecoveryLimits limits = {}) : limits_(limits) {}

  // A ProcessFailed report of the current view at `now`.
  RecoveryAction failed(ProcessFailure failure, Clock::time_point now);
  // Whether the window has given up on its page.
  bool given_up() const { return given_up_; }

 private:
  RecoveryAction recover(RecoveryAction action, Clock::time_point now);

  RecoveryLimits limits_;
  std::deque<Clock::time_point> recoveries_;  // within the window, oldest first
  std::optional<Clock::time_point> hang_started_, last_unresponsive_;
  bool given_up_ = false;
};

}  // namespace vyn::shell::webview2
