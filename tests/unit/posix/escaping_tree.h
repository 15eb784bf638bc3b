#pragma once
// The escaping-tree service (tests/unit/tools/posix) installed as a launcher folder's
// private npx, what it records, and every process of its tree found by the marker in its
// environment, wherever the process went.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/service_fixture.h"
#include "support/temp_dir.h"

namespace vyn::test {

struct TreeEntry {
  std::string role;
  pid_t pid = 0;
  pid_t parent = 0;  // when the process wrote its line
};

class EscapingTree {
 public:
  // Installs the service in `app_dir` and marks the launcher's environment, so that every
  // process the service starts carries the marker.
  explicit EscapingTree(const std::filesystem::path& app_dir);
  // Whatever of the tree still runs is killed here, so no test leaks a process.
  ~EscapingTree();
  EscapingTree(const EscapingTree&) = delete;
  EscapingTree& operator=(const EscapingTree&) = delete;

  std::vector<TreeEntry> entries() const;
  // The first entry of `role`, waiting up to `limit` for it.
  std::optional<TreeEntry> wait_for(const std::string& role, std::chrono::milliseconds limit) const;
  // Every process that carries the marker and has not ended (zombies have ended).
  std::vector<pid_t> running() const;
  // Polls until no process of the tree runs; returns those still running at `limit`.
  std::vector<pid_t> running_after(std::chrono::milliseconds limit) const;
  // The role a pid recorded, or "unrecorded".
  std::string role_of(pid_t pid) const;

 private:
  TempDir records_{"vyn tree"};
  std::filesystem::path record_;
  std::string marker_;
  ScopedEnv record_env_;
  ScopedEnv marker_env_;
};

// Present in /proc at all (a zombie is present).
bool in_process_table(pid_t pid);
// The state letter of /proc/<pid>/stat ('R', 'S', 'T', 'Z', ...), or nothing when gone.
std::optional<char> process_state(pid_t pid);

}  // namespace vyn::test
