#pragma once
// The readiness watcher: probes the service port until it accepts a connection, then
// switches the page to the service; gives up with the time-out display once the deadline
// has passed.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "ready/port_probe.h"

namespace vyn {

// Where the watcher's scripts go: the main window's page. True when the script was taken;
// false only once the window's loop has ended and nothing will run any more.
using ScriptSink = std::function<bool(std::string)>;

struct WatcherTiming {
  std::chrono::milliseconds pause{300};
  std::chrono::milliseconds connect_timeout = kConnectTimeout;
  // Strictly more than this since the start counts as timed out.
  std::chrono::nanoseconds deadline = std::chrono::seconds(180);
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: std::this_thread::sleep_for
};

// The watcher's loop, on the calling thread; returns when it has handed over or timed out.
void run_watcher(const ScriptSink& page, std::uint16_t port, const WatcherTiming& timing = {});

// Runs the loop on a new, detached thread that owns the sink. A thread that cannot be
// created stops the program.
void start_watcher(ScriptSink page, std::uint16_t port, WatcherTiming timing = {});

}  // namespace vyn
