#pragma once
// The window shell as the launcher sees it: a builder, the application and its event loop,
// managed state by type, windows found by label, and web view handles that evaluate
// scripts from any thread. Which backend serves it (WebView2, WebKitGTK, or the headless
// one the unit tests use) is decided at link time.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>

#include "app_manifest.h"
#include "error.h"
#include "shell/state_registry.h"
#include "shell/window_origin.h"

namespace vyn::shell {

namespace detail {
struct AppCore;      // defined by each backend
struct WebViewCore;  // defined by each backend
}  // namespace detail

enum class Eval { accepted, refused };

// A copyable handle to one web view, usable from any thread.
class WebView {
 public:
  explicit WebView(std::shared_ptr<detail::WebViewCore> core) : core_(std::move(core)) {}

  // Hands the script to the UI thread, where it runs in the current top-level document.
  // Fire-and-forget: `accepted` says only that the shell took it; `refused` comes only
  // once the event loop has ended.
  Eval eval(std::string script) const;

 private:
  std::shared_ptr<detail::WebViewCore> core_;
};

struct Window {
  std::string label;
  WebView web_view;
};

class RunEvent {
 public:
  enum class Kind { ready, exit_requested, loop_exit, other };

  explicit RunEvent(Kind kind, std::optional<int> exit_code = std::nullopt)
      : kind_(kind), exit_code_(exit_code) {}

  Kind kind() const { return kind_; }
  // Only for exit_requested: empty when the last window was closed.
  std::optional<int> exit_code() const { return exit_code_; }
  void prevent_exit() { exit_prevented_ = true; }
  bool exit_prevented() const { return exit_prevented_; }

 private:
  Kind kind_;
  std::optional<int> exit_code_;
  bool exit_prevented_ = false;
};

// A cheap copyable reference to the running application.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

  // The registered instance itself, from any thread. An unregistered type is a
  // programming error and stops the program.
  template <class T>
  T& state() const {
    return *static_cast<T*>(registry().get(typeid(T)));
  }

  std::optional<Window> window(std::string_view label) const;

  // Brings the window forward, restored if minimised and focused where the system allows
  // it (else marked as wanting attention): the answer to a later start of the same
  // launcher. `startup_token` is that start's startup-notification id or activation token,
  // or empty. `done` runs once that was done; when there is no such window (the
  // application is ending) it is dropped uncalled. Any thread.
  void present(std::string_view label, std::string startup_token, std::function<void()> done) const;

  // From now on the windows show the pages of http://127.0.0.1:<port> besides their own
  // loading page; every other top-level address is refused (see shell/window_origin.h).
  // A window that goes back to the service's page by itself (after its page was lost)
  // asks `still_taken` first. Any thread; the last port given counts.
  void show_service(std::uint16_t port, ListenerCheck still_taken) const;

 private:
  StateRegistry& registry() const;
  std::shared_ptr<detail::AppCore> core_;
};

// A message for the user while there is no window of ours to show it in: a dialog where a
// display is available, the standard error stream otherwise. Returns once it was read.
void show_message(std::string_view title, std::string_view text);

// Sizes are logical pixels: where the system leaves the scale to the program (Windows), the
// process asks to be told each monitor's. Called first in main, before any window of the
// process exists, because the first one fixes it; nothing to do where the toolkit scales.
void enable_dpi_awareness();

class App;
using SetupHook = std::function<Result<void>(App&)>;
using RunHandler = std::function<void(const AppHandle&, RunEvent&)>;

class App {
 public:
  explicit App(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

  AppHandle handle() const { return AppHandle(core_); }

  // Runs the event loop on the calling thread and ends the process with the loop's exit
  // code (0 after the last window closed). Never returns.
  [[noreturn]] void run(RunHandler handler) &&;

  const std::shared_ptr<detail::AppCore>& core() const { return core_; }

 private:
  std::shared_ptr<detail::AppCore> core_;
};

class Builder {
 public:
  // One instance per type, built in place; registering a type twice stops the program.
  template <class T, class... Args>
  Builder& manage(Args&&... args) {
    states_.add(typeid(T), std::make_shared<T>(std::forward<Args>(args)...));
    return *this;
  }

  Builder& setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
  }

  Result<App> build(AppManifest manifest);

 private:
  StateRegistry states_;
  SetupHook setup_;
};

}  // namespace vyn::shell
