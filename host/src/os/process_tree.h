#pragma once
#include <cstdint>

#include "os/process.h"

namespace vyn::os {

// Forcibly ends process `pid` and every process below it, and returns once that is done.
// `child` is our hold on `pid` when we started it. Windows runs "taskkill /PID <pid> /T /F"
// and waits for it; the hold is kept, so a later call still names the same process.
// POSIX lets the guardian of a tied child end the tree (stop every process below it, kill
// them all, reap them) and waits for it, which ends the hold; after that, and for an id we
// never held, nothing is signalled, because the id may belong to someone else by now.
// Failures are ignored.
void end_process_tree(std::uint32_t pid, ChildProcess& child);

}  // namespace vyn::os
