#pragma once
// The headless window shell: no window and no web engine, but the same contract as the
// real shells. It keeps the windows of the manifest, runs the setup hook and the handler
// on the loop thread, records every script it is asked to evaluate, accepts scripts until
// its loop has ended and refuses them afterwards. Tests drive it through Control.
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.h"

namespace vyn::shell::headless {

struct EvalRecord {
  std::string window;               // label of the window whose web view got it
  std::string script;
  std::thread::id caller;           // thread that called eval
  Eval answer;
  std::optional<std::thread::id> ran_on;  // set once the loop has run it
};

struct PresentRecord {
  std::string window;         // label of the window brought forward
  std::string startup_token;
  std::thread::id ran_on;     // the loop thread
};

// Runs the loop on the calling thread like App::run, but returns the exit code instead
// of ending the process.
int run_loop(App app, RunHandler handler);

class Control {
 public:
  explicit Control(const App& app) : core_(app.core()) {}

  // What a user's click on the last window's close button causes: an exit request
  // without a code.
  void close_last_window() const;
  void request_exit(int code) const;
  // A window, web-view or menu event the launcher ignores.
  void raise_other() const;

  std::vector<EvalRecord> evaluated() const;
  std::vector<RunEvent::Kind> events() const;
  // Every window brought forward for a later start, in order.
  std::vector<PresentRecord> presented() const;
  // Waits until at least `count` scripts have been run on the loop thread.
  bool wait_for_runs(std::size_t count, std::chrono::milliseconds timeout) const;
  bool loop_ended() const;
  // Exit requests handed to the loop so far (closes, request_exit, termination signals),
  // whether or not the loop got to run them.
  std::size_t exit_requests_posted() const;

 private:
  std::shared_ptr<detail::AppCore> core_;
};

}  // namespace vyn::shell::headless
