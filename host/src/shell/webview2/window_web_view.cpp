#include "shell/webview2/window_web_view.h"

#include <utility>

namespace vyn::shell::webview2 {

void WindowWebView::attach(std::unique_ptr<WebViewHost> host, bool window_open) {
  if (!window_open) {
    host->close();
    return keep(std::move(host));
  }
  host_ = std::move(host);
}

void WindowWebView::keep(std::unique_ptr<WebViewHost> host) {
  if (host) retired_.push_back(std::move(host));
}

void WindowWebView::retire() {
  if (!host_) return;
  host_->close();
  retired_.push_back(std::move(host_));
}

RecoveryAction WindowWebView::failed(PageFailure failure, RecoveryPolicy::Clock::time_point now) {
  if (state_ == State::replacing || state_ == State::given_up) return RecoveryAction::none;
  const RecoveryAction action = policy_.failed(failure, now);
  switch (action) {
    case RecoveryAction::none:
      break;
    case RecoveryAction::reload:
      state_ = State::reload_requested;
      error_page_done_ = reload_cut_ = false;
      resends_ = 0;
      break;
    case RecoveryAction::replace:
    case RecoveryAction::new_engine:
      state_ = State::replacing;
      // The failed view's events are ignored from here on.
      ++generation_;
      break;
  }
  return action;
}

void WindowWebView::replaced() {
  if (state_ == State::replacing) state_ = settled();
}

bool WindowWebView::send_reload() {
  if (state_ != State::reload_requested) return false;
  state_ = State::reload_sent;
  return true;
}

void WindowWebView::document_started() {
  if (state_ != State::reload_sent) return;
  state_ = State::reload_loading;
  reload_cut_ = false;
}

WindowWebView::AfterLoad WindowWebView::resend() {
  reload_cut_ = false;
  if (resends_ < kReloadResends) {
    ++resends_;
    state_ = State::reload_requested;
    return {.release = false, .resend = true};
  }
  // The runtime keeps cutting the reload short: the scripts run in what the view shows
  // rather than wait for a page that does not come.
  state_ = settled();
  return {.release = true, .resend = false};
}

WindowWebView::AfterLoad WindowWebView::navigation_ended(const LoadEnd& end) {
  switch (state_) {
    case State::live:
    case State::given_up:
    case State::replacing:
      return {.release = !end.cancelled && !end.error_page};
    case State::reload_requested:
      if (end.error_page) error_page_done_ = true;
      return {};
    case State::reload_sent:
      // Our reload started no document and ended: cut short by the error page, which
      // then still comes, or cancelled after it. Sent again once the error page is done.
      if (end.error_page) {
        error_page_done_ = true;
        return reload_cut_ ? resend() : AfterLoad{};
      }
      if (end.success) return {};  // a navigation from before the failure
      if (error_page_done_) return resend();
      reload_cut_ = true;
      return {};
    case State::reload_loading:
      if (!end.success || end.cancelled || end.error_page) return {};
      state_ = settled();
      return {.release = true};
  }
  return {};
}

}  // namespace vyn::shell::webview2
