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

WindowWebView::State WindowWebView::state() const {
  if (replacing_) return State::replacing;
  switch (release_.reload()) {
    case ScriptRelease::Reload::none:
      break;
    case ScriptRelease::Reload::requested:
      return State::reload_requested;
    case ScriptRelease::Reload::sent:
      return State::reload_sent;
    case ScriptRelease::Reload::loading:
      return State::reload_loading;
  }
  return settled();
}

RecoveryAction WindowWebView::failed(PageFailure failure, RecoveryPolicy::Clock::time_point now) {
  if (replacing_ || state() == State::given_up) return RecoveryAction::none;
  const RecoveryAction action = policy_.failed(failure, now);
  switch (action) {
    case RecoveryAction::none:
      break;
    case RecoveryAction::reload:
      release_.reload_requested();
      break;
    case RecoveryAction::replace:
    case RecoveryAction::new_engine:
      replacing_ = true;
      // The new view loads afresh; the failed view's events are ignored from here on.
      release_.forget_reload();
      ++generation_;
      break;
  }
  return action;
}

void WindowWebView::replaced() { replacing_ = false; }

bool WindowWebView::send_reload() {
  if (!release_.reload_due()) return false;
  release_.reload_sent();
  return true;
}

}  // namespace vyn::shell::webview2
