#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "launcher/stderr_reader.h"
#include "os/process.h"

namespace vyn {

// What a started child is: the user's npx, which fetches and runs the service; npm fetching
// it for the private Node.js (the service is started once that ends well); or the service
// itself on the private Node.js.
enum class ServiceStep { npx, fetch, run };

// A service as start_service leaves it: the child, still held, the reader of its standard
// error, and which step it is.
struct StartedService {
  os::ChildProcess child;
  std::shared_ptr<StderrReader> error_output;
  ServiceStep step = ServiceStep::npx;
};

// The started service, shared between the setup hook (stores it), the readiness watcher
// (asks whether it has failed, and stores the start from npm's cache that may follow) and
// the shutdown (reads it at every exit request).
// Registered empty with the shell before the build.
struct VynProcess {
  std::mutex mutex;
  std::optional<std::uint32_t> pid;
  // Our hold on `pid` for the whole run, so that the shutdown cannot end an unrelated
  // process that was given the same id after the service's own process had ended.
  os::ChildProcess child;
  std::shared_ptr<StderrReader> error_output;
  ServiceStep step = ServiceStep::npx;
  // The service has been started again from npm's cache alone; what the first start ended
  // with, to show should the cache hold nothing.
  bool offline = false;
  std::optional<std::string> online_failure;
  // The shutdown has begun: no start may follow it.
  bool stopping = false;

  // Keeps a started service: its id for the shutdown, the hold that guards it, and what
  // it writes on standard error. The caller holds `mutex`.
  void hold(StartedService started) {
    pid = started.child.id();
    child = std::move(started.child);
    error_output = std::move(started.error_output);
    step = started.step;
  }
};

}  // namespace vyn
