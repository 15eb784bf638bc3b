#pragma once
// The readiness watcher: probes the service port until it accepts a connection, then
// switches the page to the service. Once the deadline has passed it shows the time-out
// display and goes on probing. A service that fails is shown at once, in its own words.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ready/port_probe.h"

namespace vyn {

// Where the watcher's scripts go: the main window's page. True when the script was taken;
// false only once the window's loop has ended and nothing will run any more.
using ScriptSink = std::function<bool(std::string)>;

// Asked at every probe that finds the port closed: the text that explains a started
// service which has already failed, or nothing while it may still come up. Empty when
// no service was started.
using ServiceFailure = std::function<std::optional<std::string>()>;

struct WatcherTiming {
  std::chrono::milliseconds pause{300};
  std::chrono::milliseconds connect_timeout = kConnectTimeout;
  // Strictly more than this since the start counts as timed out.
  std::chrono::nanoseconds deadline = std::chrono::seconds(180);
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: std::this_thread::sleep_for
};

// The watcher's loop, on the calling thread; returns when it has handed over, or when the
// page refused the time-out display (its loop has ended). Once `failure` has given a text,
// the page gets it as an error and is asked nothing more about the service; the port is
// still probed and handed over if it opens, and the deadline passes without the time-out
// display, which would replace the reason.
void run_watcher(const ScriptSink& page, std::uint16_t port, const ServiceFailure& failure = {},
                 const WatcherTiming& timing = {});

// Runs the loop on a new, detached thread that owns the sink and the failure check. A
// thread that cannot be created stops the program.
void start_watcher(ScriptSink page, std::uint16_t port, ServiceFailure failure = {}, WatcherTiming timing = {});

}  // namespace vyn
