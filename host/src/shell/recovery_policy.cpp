#include "shell/recovery_policy.h"

namespace vyn::shell {

RecoveryAction RecoveryPolicy::failed(PageFailure failure, Clock::time_point now) {
  if (given_up_) return RecoveryAction::none;
  switch (failure) {
    case PageFailure::engine_lost:
      return recover(RecoveryAction::new_engine, now);
    case PageFailure::page_lost:
      return recover(RecoveryAction::reload, now);
    case PageFailure::unresponsive: {
      // A report after a long silence starts a new hang: the page answered in between.
      if (!last_unresponsive_ || now - *last_unresponsive_ > limits_.hang_ends_after) hang_started_ = now;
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
  // Past the limit the window still needs a page: the same way back, once more, to show
  // the error text.
  if (recoveries_.size() >= limits_.recoveries) given_up_ = true;
  recoveries_.push_back(now);
  return action;
}

std::string gave_up_text(std::string_view product_name) {
  const std::string name(product_name);
  return "The page of " + name + " stopped working several times in a row, so it is not started again. " +
         "Close this window and start " + name + " again.";
}

}  // namespace vyn::shell
