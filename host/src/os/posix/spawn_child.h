#pragma once
// The one way this process starts children on POSIX: posix_spawn with the standard streams
// on the null device unless handed over, and nothing else of ours inherited.
#include <sys/types.h>

#include <span>

#include "error.h"
#include "os/process.h"

namespace vyn::os {

// `source` (one of ours) becomes the child's `target`. Sources must not be below the
// highest target, so that no copy overwrites a source not yet copied.
struct HandedFd {
  int source;
  int target;
};

Result<pid_t> spawn_child(const ChildCommand& command, std::span<const HandedFd> handed);

}  // namespace vyn::os
