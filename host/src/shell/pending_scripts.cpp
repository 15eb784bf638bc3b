/*
 * One state decides whether a script is run, held or dropped.
 */
#include "shell/pending_scripts.h"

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
  // The list is detached first, so a close() from within run_ cannot invalidate this loop.
  for (const auto& script : std::exchange(held_, {})) run_(script);
}

void PendingScripts::close() {
  state_ = State::closed;
  held_.clear();
}

}  // namespace vyn::shell
