#pragma once
// The headless shell running its loop on a thread of its own, with the main window's web
// view at hand, for tests that need a live (or ended) shell.
#include <future>
#include <thread>

#include "app_manifest.h"
#include "shell/headless/headless.h"
#include "support/bounded_wait.h"

namespace vyn::test {

class HeadlessApp {
 public:
  explicit HeadlessApp(shell::RunHandler handler = [](const shell::AppHandle&, shell::RunEvent&) {}) {
    std::promise<shell::WebView> view;
    auto app = shell::Builder()
                   .setup([&view](shell::App& a) -> Result<void> {
                     view.set_value(a.handle().window("main")->web_view);
                     return {};
                   })
                   .build(app_manifest());
    control_.emplace(*app);
    handle_.emplace(app->handle());
    auto got = view.get_future();
    loop_ = std::thread([this, a = std::move(*app), h = std::move(handler)]() mutable {
      exit_code_ = shell::headless::run_loop(std::move(a), std::move(h));
    });
    view_.emplace(get_within(got, std::chrono::seconds(30), "the setup hook of the headless shell"));
  }
  ~HeadlessApp() { end(); }

  const shell::WebView& web_view() const { return *view_; }
  const shell::headless::Control& control() const { return *control_; }
  const shell::AppHandle& handle() const { return *handle_; }
  std::thread::id loop_thread() const { return loop_.get_id(); }

  // Closes the last window and waits for the loop to end; returns its exit code.
  int end() {
    if (loop_.joinable()) {
      control_->close_last_window();
      loop_.join();
    }
    return exit_code_;
  }

 private:
  std::optional<shell::headless::Control> control_;
  std::optional<shell::WebView> view_;
  std::optional<shell::AppHandle> handle_;
  std::thread loop_;
  int exit_code_ = -1;
};

}  // namespace vyn::test
