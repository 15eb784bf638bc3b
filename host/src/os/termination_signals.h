#pragma once
// The ordinary requests from outside to end the program: on POSIX the signals SIGTERM,
// SIGINT, SIGHUP and SIGQUIT, which the launcher answers exactly as a closed window. Windows
// sends a windowed program nothing of the kind (logoff ends its processes itself), so there
// a watch never calls. A signal that was ignored when the program started (nohup) stays
// ignored and is no request.
#include <functional>
#include <memory>

namespace vyn::os {

class TerminationWatch {
 public:
  // From now on, each such signal leads to a call of `on_signal` on a thread of the watch's
  // own (signals that come together may share a call). Signals from before the watch are
  // dropped. One watch at a time per process.
  //
  // The signals stay caught for the rest of the process's life, also once the watch has
  // ended: a late signal is ignored then, never the default action that would end the
  // program in the middle of its shutdown.
  explicit TerminationWatch(std::function<void()> on_signal);
  // Returns once no call runs any more.
  ~TerminationWatch();
  TerminationWatch(const TerminationWatch&) = delete;
  TerminationWatch& operator=(const TerminationWatch&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vyn::os
