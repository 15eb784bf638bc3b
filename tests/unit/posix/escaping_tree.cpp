/*
 * Installs the escaping-tree tool in an app folder and follows the processes it starts, even those
 * that leave their parent. They are found in two ways: a record file gives role, id and parent,
 * and a marker in the environment identifies them in /proc. The destructor kills whatever still
 * carries the marker.
 */
#include "posix/escaping_tree.h"

#include <signal.h>

#include <charconv>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "os/exe_path.h"
#include "support/read_all.h"

namespace vyn::test {

namespace fs = std::filesystem;

namespace {

// Random for each tree, so that processes of another test or an earlier run are not taken for this
// one's.
std::string fresh_marker() {
  std::random_device random;
  return "VYN_TREE_MARK=" + std::to_string(random()) + "-" + std::to_string(random());
}

}  // namespace

// marker_ holds the whole "NAME=value" entry for the search in /proc; the variable itself is set
// from the part after the equals sign.
EscapingTree::EscapingTree(const fs::path& app_dir)
    : record_(records_.path() / "tree"),
      marker_(fresh_marker()),
      record_env_("VYN_TREE_RECORD", utf8(record_)),
      marker_env_("VYN_TREE_MARK", marker_.substr(marker_.find('=') + 1)) {
  install_private_node(app_dir, os::current_exe_path()->parent_path() / "tools" / "escaping-tree");
}

EscapingTree::~EscapingTree() {
  // One pass may miss a process started after the listing, so it looks again, up to 20 times at 50
  // ms, about a second in all.
  for (int round = 0; round < 20; ++round) {
    const auto left = running();
    if (left.empty()) break;
    for (pid_t pid : left) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::vector<TreeEntry> EscapingTree::entries() const {
  std::vector<TreeEntry> out;
  std::istringstream lines(read_all(record_));
  TreeEntry e;
  while (lines >> e.role >> e.pid >> e.parent) out.push_back(e);
  return out;
}

std::optional<TreeEntry> EscapingTree::wait_for(const std::string& role, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (const auto& e : entries())
      if (e.role == role) return e;
    // Checked after reading the record, so even a limit of zero gets one look.
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<pid_t> EscapingTree::running() const {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const auto name = entry.path().filename().string();
    pid_t pid = 0;
    // Names that do not start with a number, such as "self", are not processes.
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{}) continue;
    if (pid == ::getpid()) continue;
    const auto environ = read_all(entry.path() / "environ");
    // Whole entries only: each variable ends with a NUL.
    const std::string nul(1, '\0');
    // The NUL put in front lets the first variable match too, as nothing precedes it in the file.
    if ((nul + environ).find(nul + marker_ + nul) == std::string::npos) continue;
    const auto state = process_state(pid);
    // A zombie has ended and only waits to be reaped, so it does not count as running.
    if (state && *state != 'Z') found.push_back(pid);
  }
  return found;
}

std::vector<pid_t> EscapingTree::running_after(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto left = running();
    if (left.empty() || std::chrono::steady_clock::now() > deadline) return left;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string EscapingTree::role_of(pid_t pid) const {
  for (const auto& e : entries())
    if (e.pid == pid) return e.role;
  return "unrecorded";
}

// True for a zombie too, unlike running().
bool in_process_table(pid_t pid) { return fs::exists("/proc/" + std::to_string(pid)); }

std::optional<char> process_state(pid_t pid) {
  const auto stat = read_all("/proc/" + std::to_string(pid) + "/stat");
  // The last parenthesis, because the process name may contain some itself: in "12 (a) b) S 1" the
  // state S stands two characters after the last one.
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
  return stat[close + 2];
}

}  // namespace vyn::test
