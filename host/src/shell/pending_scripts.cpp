#include "shell/pending_scripts.h"

#include <iterator>
#include <utility>

namespace vyn::shell {

void PendingScripts::add(std::string script) {
  if (state_ == State::loaded)
    run_(script);
  else if (state_ == State::waiting)
    held_.push_back(std::move(script));
}

void PendingScripts::page_loaded() {
  if (state_ != State::waiting) return;
  state_ = State::loaded;
  for (const auto& script : std::exchange(held_, {})) run_(script);
}

void PendingScripts::restart(std::vector<std::string> first) {
  if (state_ == State::closed) return;
  state_ = State::waiting;
  first.insert(first.end(), std::make_move_iterator(held_.begin()), std::make_move_iterator(held_.end()));
  held_ = std::move(first);
}

void PendingScripts::close() {
  state_ = State::closed;
  held_.clear();
}

}  // namespace vyn::shell
