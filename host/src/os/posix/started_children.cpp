#include "os/posix/started_children.h"

#include <set>

namespace vyn::os {

namespace {

std::mutex mu;
std::set<pid_t> started;

}  // namespace

std::unique_lock<std::mutex> lock_started_children() { return std::unique_lock(mu); }

void note_started(const std::unique_lock<std::mutex>&, pid_t pid) { started.insert(pid); }

bool was_started(const std::unique_lock<std::mutex>&, pid_t pid) { return started.contains(pid); }

void note_reaped(pid_t pid) {
  std::lock_guard lock(mu);
  started.erase(pid);
}

}  // namespace vyn::os
