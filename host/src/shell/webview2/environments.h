#pragma once
// The WebView2 environments the windows' web views come from: the one asked for at start,
// and a new one after its browser process failed, made only once that browser has gone
// (BrowserProcessExited of its process id, or a back-off where the runtime has no such
// event). Requests for a new environment made while one is on its way share it. UI thread
// only; the environment of the moment is what new web views are created in.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "error.h"
#include "shell/webview2/browser_exits.h"
#include "shell/webview2/com.h"
#include "shell/webview2/runtime_locator.h"

namespace vyn::shell::webview2 {

// Delays of the recovery; the product's values, smaller in tests.
struct RecoveryDelays {
  // After a browser process exited without Environment5's BrowserProcessExited to say
  // when it has gone: how long to wait before a new environment is asked for.
  std::chrono::milliseconds browser_exit_back_off{1000};
  // With BrowserProcessExited: how long to wait for it at most.
  std::chrono::milliseconds browser_exit_wait{10000};
};

class Environments {
 public:
  struct Hooks {
    // Runs work on the UI thread once the runtime's callback has returned.
    std::function<void(std::function<void()>)> later;
    // A failure the user is to be told of.
    std::function<void(std::string)> fail;
  };

  // Where environments come from: the runtime found at start and the profile folder.
  void configure(std::vector<RuntimeEntry> runtime, std::filesystem::path profile, Hooks hooks);

  const ComPtr<ICoreWebView2Environment>& current() const { return current_; }

  // Asks the runtime for a new environment, which becomes the current one. `done` is
  // called later, from the message loop, with the runtime's answer. The error is the
  // runtime entry's own refusal, at once.
  Result<void> request(std::function<void(HRESULT)> done);
  // A new environment, then `then`. A failure is reported to the user, and `then` dropped.
  void renew(std::function<void()> then);
  // `then` once browser process `pid` (0: not known) has gone.
  void after_browser_exit(std::uint32_t pid, std::function<void()> then);
  // A web view of ours runs on browser `pid`.
  void browser_running(std::uint32_t pid) { exits_.running(pid); }
  // The end of the run: the environment is let go.
  void close() { current_.reset(); }

 private:
  void watch_browser_exit();

  std::vector<RuntimeEntry> runtime_;
  std::filesystem::path profile_;
  Hooks hooks_;
  RecoveryDelays delays_;
  ComPtr<ICoreWebView2Environment> current_;
  bool hears_browser_exit_ = false;  // the current environment has BrowserProcessExited
  BrowserExits exits_;
  bool renewing_ = false;
  std::vector<std::function<void()>> after_renewal_;
};

}  // namespace vyn::shell::webview2
