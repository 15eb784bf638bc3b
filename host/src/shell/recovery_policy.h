#pragma once
// When a web view whose page failed is brought back, and how. Each engine names its own
// failures; it reports them here by what they mean for the window:
//   - engine_lost: the engine's browser process is gone and the view with it; a new view
//     is needed, on a new engine instance once the old one has gone.
//   - page_lost: the page's process ended (a crash, the memory limit); the same view
//     loads the page again.
//   - unresponsive: reported again every few seconds while the page hangs. A page that
//     answers again after a moment keeps its state; only one that keeps hanging is
//     replaced by a new view.
// A page that keeps failing is not brought back without end: after a few recoveries in a
// short time the window shows an error text instead. UI thread only; the clock is passed
// in, so that tests can use their own.
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace vyn::shell {

struct RecoveryLimits {
  // How long "unresponsive" reports have to keep coming before the view is replaced.
  std::chrono::milliseconds unresponsive_for = std::chrono::seconds(10);
  // A silence this long between two reports ends a hang: the page answered in between.
  // The engines give no interval ("every few seconds"), and one longer than
  // `unresponsive_for` must still let a lasting hang be seen.
  std::chrono::milliseconds hang_ends_after = std::chrono::seconds(30);
  // At most this many recoveries within `recovery_window`; the next failure gives up.
  unsigned recoveries = 3;
  std::chrono::milliseconds recovery_window = std::chrono::minutes(5);
};

enum class PageFailure { engine_lost, page_lost, unresponsive };

enum class RecoveryAction {
  none,        // nothing to do (yet)
  reload,      // load the page again in the same view
  replace,     // close the view and create a new one (same engine instance)
  new_engine,  // the engine is gone: a new instance of it, then a new view
};

class RecoveryPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RecoveryPolicy(RecoveryLimits limits = {}) : limits_(limits) {}

  // A failure of the current view at `now`: how its window gets a page again. When this
  // gives up (given_up() turns true with it), the page that comes back is the loading
  // page with the error text, and every later failure is answered with `none`.
  RecoveryAction failed(PageFailure failure, Clock::time_point now);
  // Whether the window has given up on its page.
  bool given_up() const { return given_up_; }

 private:
  RecoveryAction recover(RecoveryAction action, Clock::time_point now);

  RecoveryLimits limits_;
  std::deque<Clock::time_point> recoveries_;  // within the window, oldest first
  std::optional<Clock::time_point> hang_started_, last_unresponsive_;
  bool given_up_ = false;
};

// What the window says once the policy has given up on its page.
std::string gave_up_text(std::string_view product_name);

}  // namespace vyn::shell
