/*
 * Reads process state, parent and group from /proc and follows the parent links down to whole
 * process trees. The table takes one stat file per numeric name in /proc, so its entries come from
 * slightly different moments. The tree walk uses that table alone and reads nothing again.
 */
#include "os/posix/proc_table.h"

#include <charconv>
#include <filesystem>
#include <set>
#include <string>

#include "os/read_file.h"

namespace vyn::os {

namespace {

// "<pid> (<name>) <state> <ppid> <pgrp> ...": the name may hold spaces and parentheses, so
// the fields are counted from its last ')'.
std::optional<ProcEntry> parse_stat(const std::string& stat) {
  const auto close = stat.rfind(')');
  // In "7 (a b) S 1 7" the last ')' is at 6, the state at 8, and the numbers are parsed from 9 on.
  if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
  ProcEntry entry;
  entry.state = stat[close + 2];
  const char* p = stat.data() + close + 3;
  const char* end = stat.data() + stat.size();
  for (pid_t* field : {&entry.parent, &entry.group}) {
    while (p < end && *p == ' ') ++p;
    // from_chars does not skip leading spaces, hence the loop before it.
    const auto [next, ec] = std::from_chars(p, end, *field);
    if (ec != std::errc{}) return std::nullopt;
    p = next;
  }
  return entry;
}

}  // namespace

std::optional<ProcEntry> read_proc_entry(pid_t pid) {
  const auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;  // ended and reaped meanwhile
  return parse_stat(*stat);
}

ProcTable read_proc_table() {
  ProcTable table;
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator("/proc", ec)) {
    const auto name = item.path().filename().string();
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // Only names that are a number to the last character are processes; "self" is not.
    if (error != std::errc{} || end != name.data() + name.size()) continue;
    if (auto entry = read_proc_entry(pid)) table.emplace(pid, *entry);
  }
  return table;
}

std::vector<pid_t> with_descendants(const ProcTable& table, const std::vector<pid_t>& roots) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& [pid, entry] : table) children.emplace(entry.parent, pid);
  std::set<pid_t> seen;
  std::vector<pid_t> found;
  std::vector<pid_t> pending(roots.begin(), roots.end());
  while (!pending.empty()) {
    const pid_t pid = pending.back();
    pending.pop_back();
    // With roots 5 and 7, where 7 is a child of 5, 7 is reached twice but listed once.
    if (!seen.insert(pid).second) continue;
    found.push_back(pid);
    const auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it) pending.push_back(it->second);
  }
  return found;
}

}  // namespace vyn::os
