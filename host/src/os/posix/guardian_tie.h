#pragma once
// The launcher's side of a child started through the guardian (see guardian_link.h).
#include <sys/types.h>

#include <optional>

#include "os/posix/fd.h"
#include "os/process.h"

namespace vyn::os {

struct ChildTie {
  pid_t guardian = 0;  // our child, held (un-reaped) until it has ended the tree
  int lifeline = -1;   // our write end, the only one; -1 once closed (see close_lifeline)
  Fd report;           // non-blocking read end of the guardian's reports
  std::optional<ChildExit> ended;
};

// How the child ended as the guardian reported it so far; nothing while it runs. A guardian
// gone without a report (killed) counts as the child killed: its tree went with it.
std::optional<ChildExit> tied_exit(ChildTie& tie);

// Closes the lifeline, so the guardian ends the tree, and waits until the guardian has done
// that and reaps it (killing it after a bounded wait, should it hang).
void end_tied(ChildTie& tie);

}  // namespace vyn::os
