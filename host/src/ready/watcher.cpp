#include "ready/watcher.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "os/fatal.h"
#include "ready/hook_calls.h"
#include "ready/listener_check.h"

namespace vyn {

void run_watcher(const ScriptSink& page, std::uint16_t port, const ServiceFailure& failure,
                 const WatcherTiming& timing) {
  const auto start = timing.now();
  bool failed = false;
  bool timed_out = false;
  for (;;) {
    if (port_is_open(port, timing.connect_timeout)) {
      // Checked again right before the hand-over: what listens now need not be what was
      // started. Another user's program is never shown; the page says who holds the port.
      if (!listener_taken_for_service(port)) {
        page(port_taken_hook_call(port));
        return;
      }
      // A refusal means the loop has ended; keep trying while the port stays open and
      // leave the deadline out of it.
      if (page(navigation_call(port))) return;
    } else {
      if (!failed && failure) {
        if (auto reason = failure()) {
          failed = true;
          page(error_hook_call(*reason));
        }
      }
      // A clock that went backwards counts as no time elapsed.
      const auto elapsed = std::max(timing.now() - start, std::chrono::steady_clock::duration::zero());
      if (!timed_out && elapsed > timing.deadline) {
        timed_out = true;
        // A slow first download can still finish: the time-out is said once, and the
        // probing goes on so that the service is shown whenever it answers. A refused
        // text means the loop has ended, and no one is left to show anything to.
        if (!failed && !page(timeout_hook_call())) return;
      }
    }
    if (timing.sleep)
      timing.sleep(timing.pause);
    else
      std::this_thread::sleep_for(timing.pause);
  }
}

void start_watcher(ScriptSink page, std::uint16_t port, ServiceFailure failure, WatcherTiming timing) {
  std::thread thread;
  // std::thread reports a refused thread creation by throwing; that is the one exception
  // we have to catch, and it is fatal.
  try {
    thread = std::thread([page = std::move(page), port, failure = std::move(failure), timing = std::move(timing)] {
      run_watcher(page, port, failure, timing);
    });
  } catch (const std::system_error& e) {
    os::fatal(std::string("cannot start the readiness watcher: ") + e.what());
  }
  thread.detach();
}

}  // namespace vyn
