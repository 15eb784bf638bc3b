#pragma once
// Work done as another user: a forked child that gives up root for the nobody account
// (supplementary groups, group, then user) before it runs. Root passes every permission
// check, so the cases that depend on who asks only mean something from there.
#include <sys/types.h>

#include <functional>

namespace vyn::test {

// The child's exit status when it could not become nobody (this process is not root).
inline constexpr int kCouldNotBecomeNobody = 120;

// Starts `body` in a forked child as nobody; the child ends with body's result. Its id, or
// -1 when no child could be made.
pid_t start_as_nobody(const std::function<int()>& body);

// Waits for a child of start_as_nobody: its exit status, or -1 when a signal ended it.
int wait_for_child(pid_t child);

// start_as_nobody, then wait_for_child.
int run_as_nobody(const std::function<int()>& body);

// A child of start_as_nobody that runs until the end of the scope, then is killed and reaped.
class NobodyChild {
 public:
  explicit NobodyChild(const std::function<int()>& body) : pid_(start_as_nobody(body)) {}
  ~NobodyChild();
  NobodyChild(const NobodyChild&) = delete;
  NobodyChild& operator=(const NobodyChild&) = delete;

 private:
  pid_t pid_;
};

}  // namespace vyn::test
