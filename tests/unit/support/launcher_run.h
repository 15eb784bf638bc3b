#pragma once
// The launcher as it is assembled for real (managed VynProcess, the setup hook's body,
// on_run_event), on the headless shell with its loop on a thread of its own, and with the
// launcher folder and port given instead of read from the executable's place.
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_manifest.h"
#include "launcher/vyn_process.h"
#include "lifecycle.h"
#include "ready/hook_calls.h"
#include "setup_hook.h"
#include "shell/headless/headless.h"
#include "support/bounded_wait.h"
#include "support/listener.h"

namespace vyn::test {

class LauncherRun {
 public:
  // Returns once the setup hook has run. `before`, when given, sees each run event on the
  // loop thread just before the launcher's own handling of it.
  LauncherRun(std::filesystem::path app_dir, std::uint16_t port, shell::RunHandler before = {}) : port_(port) {
    std::promise<void> hooked;
    auto app = shell::Builder()
                   .manage<VynProcess>()
                   .setup([app_dir, port, &hooked](shell::App& a) -> Result<void> {
                     setup_with(a, LaunchSettings{app_dir, port, portable_user_data(app_dir)});
                     hooked.set_value();
                     return {};
                   })
                   .build(app_manifest());
    handle_.emplace(app->handle());
    control_.emplace(*app);
    loop_ = std::thread([this, a = std::move(*app), before = std::move(before)]() mutable {
      exit_code_ = shell::headless::run_loop(std::move(a), [&before](const shell::AppHandle& h, shell::RunEvent& e) {
        if (before) before(h, e);
        on_run_event(h, e);
      });
    });
    auto hook_ran = hooked.get_future();
    get_within(hook_ran, std::chrono::seconds(30), "the launcher's setup hook");
  }
  ~LauncherRun() { close(); }
  LauncherRun(const LauncherRun&) = delete;
  LauncherRun& operator=(const LauncherRun&) = delete;

  VynProcess& process() const { return handle_->state<VynProcess>(); }

  std::vector<std::string> scripts() const {
    std::vector<std::string> texts;
    for (const auto& r : control_->evaluated()) texts.push_back(r.script);
    return texts;
  }

  // Opens the port so that the readiness watcher hands over and its thread ends (when the
  // port can be opened at all), then closes the window as a user does. Returns the loop's
  // exit code; a second call returns it again.
  int close() {
    if (!loop_.joinable()) return exit_code_;
    Listener service(port_);
    const auto handed_over = navigation_call(port_);
    const auto refused = port_taken_hook_call(port_);  // no watcher is left to hand over
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline && !has_script(handed_over) && !has_script(refused))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    control_->close_last_window();
    loop_.join();
    return exit_code_;
  }

  // Waits for the loop to end by itself (up to `limit`) and returns its exit code.
  std::optional<int> wait_end(std::chrono::milliseconds limit) {
    if (!loop_.joinable()) return exit_code_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!control_->loop_ended()) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    loop_.join();
    return exit_code_;
  }

  std::vector<shell::RunEvent::Kind> events() const { return control_->events(); }
  std::size_t exit_requests_posted() const { return control_->exit_requests_posted(); }

  bool has_script(const std::string& text) const {
    for (const auto& s : scripts())
      if (s == text) return true;
    return false;
  }

 private:
  std::uint16_t port_;
  std::optional<shell::AppHandle> handle_;
  std::optional<shell::headless::Control> control_;
  std::thread loop_;
  int exit_code_ = -1;
};

}  // namespace vyn::test
