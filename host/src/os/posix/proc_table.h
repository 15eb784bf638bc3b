#pragma once
// A snapshot of every process from /proc: who is whose parent, which group each is in, and
// which have ended. Read afresh for each decision, since all of it changes at any moment.
#include <sys/types.h>

#include <map>
#include <optional>
#include <vector>

namespace vyn::os {

struct ProcEntry {
  pid_t parent = 0;
  pid_t group = 0;
  char state = '?';  // 'Z': ended, waiting to be reaped
};

using ProcTable = std::map<pid_t, ProcEntry>;

ProcTable read_proc_table();

// One entry, read on its own; nothing once the process is gone.
std::optional<ProcEntry> read_proc_entry(pid_t pid);

// `roots` and every process below them, each once.
std::vector<pid_t> with_descendants(const ProcTable& table, const std::vector<pid_t>& roots);

}  // namespace vyn::os
