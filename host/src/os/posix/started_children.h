#pragma once
// The children that start_hidden started and that are not reaped yet. Their ids are held
// (see ChildProcess): only their own ChildProcess may reap them. start_hidden keeps the lock
// from before a child exists until it is noted here, so whoever reaps other children under
// the same lock can never take a just-started one for a stranger.
#include <sys/types.h>

#include <mutex>

namespace vyn::os {

std::unique_lock<std::mutex> lock_started_children();
void note_started(const std::unique_lock<std::mutex>& held, pid_t pid);
bool was_started(const std::unique_lock<std::mutex>& held, pid_t pid);
// Takes the lock itself.
void note_reaped(pid_t pid);

}  // namespace vyn::os
