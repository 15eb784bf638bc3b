#pragma once
// Work for the UI thread after a delay, run from its message loop (modal loops included:
// a thread timer with a callback is dispatched by any loop). UI thread only.
#include <chrono>
#include <functional>

namespace vyn::shell::webview2 {

void run_after(std::chrono::milliseconds delay, std::function<void()> work);

}  // namespace vyn::shell::webview2
