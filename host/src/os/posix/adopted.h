#pragma once
// Which children of this process it adopted rather than started: a child that start_hidden
// did not start and that is outside this process's own group. Everything the launcher's
// libraries start (the web engine's helpers, a browser for a link) stays in that group, and
// the service and all it starts are outside it, so only the service's descendants qualify.
#include <sys/types.h>

#include <vector>

#include "os/posix/proc_table.h"

namespace vyn::os {

std::vector<pid_t> adopted_children(const ProcTable& table);

// Reaps `pid` when it is an adopted child that has ended; true if it did.
bool reap_if_adopted(pid_t pid);

}  // namespace vyn::os
