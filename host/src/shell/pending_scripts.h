#pragma once
// Scripts for a web view whose start page has not loaded yet. Until then a script would
// run in the empty document that the page is about to replace, and be lost; held back, an
// error found during start-up still reaches the loading page. UI thread only.
#include <functional>
#include <string>
#include <vector>

namespace vyn::shell {

class PendingScripts {
 public:
  using Run = std::function<void(const std::string&)>;

  explicit PendingScripts(Run run) : run_(std::move(run)) {}

  // Runs the script now once the page has loaded; holds it before; drops it once closed.
  void add(std::string script);
  // The start page has loaded (or failed to): held scripts run in the order they came,
  // later ones run at once. Only the first call counts.
  void page_loaded();
  // The web view is gone: held scripts and every later one are dropped.
  void close();

 private:
  enum class State { waiting, loaded, closed };
  Run run_;
  State state_ = State::waiting;
  std::vector<std::string> held_;
};

}  // namespace vyn::shell
