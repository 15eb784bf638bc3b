#include "shell/webview2/recovery_policy.h"

namespace vyn::shell::webview2 {

RecoveryAction RecoveryPolicy::failed(ProcessFailure failure, Clock::time_point now) {
  if (given_up_) return RecoveryAction::none;
  switch (failure) {
    case ProcessFailure::browser_exited:
      return recover(RecoveryAction::new_browser, now);
    case ProcessFailure::render_exited:
      return recover(RecoveryAction::reload, now);
    case ProcessFailure::unresponsive: {
      // A report after a long silence starts a new hang: the page answered in between.
      if (!last_unresponsive_ || now - *last_unresponsive_ > limits_.unresponsive_for) hang_started_ = now;
      last_unresponsive_ = now;
      if (now - *hang_started_ < limits_.unresponsive_for) return RecoveryAction::none;
      return recover(RecoveryAction::replace, now);
    }
  }
  return RecoveryAction::none;
}

RecoveryAction RecoveryPolicy::recover(RecoveryAction action, Clock::time_point now) {
  // Whatever hang there was ends with the view that had it.
  hang_started_.reset();
  last_unresponsive_.reset();
  while (!recoveries_.empty() && now - recoveries_.front() >= limits_.recovery_window) recoveries_.pop_front();
  if (recoveries_.size() >= limits_.recoveries) {
    given_up_ = true;
    return RecoveryAction::give_up;
  }
  recoveries_.push_back(now);
  return action;
}

}  // namespace vyn::shell::webview2
