#include "os/process_tree.h"

#include <signal.h>

namespace vyn::os {

void end_process_tree(std::uint32_t pid, ChildProcess& child) {
  // Only a child we still hold is certainly ours; a bare id may have been reused.
  if (!child.held() || child.id() != pid) return;
  if (child.tied()) {
    // The guardian ends the tree, as it would for a launcher that is gone.
    child.end_tied_tree();
    return;
  }
  // A child started on its own: its group and itself, held until now, then reaped.
  ::kill(-static_cast<pid_t>(pid), SIGKILL);
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  (void)child.wait();
}

}  // namespace vyn::os
