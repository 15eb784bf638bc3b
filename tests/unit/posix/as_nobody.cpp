/*
 * Forks a child that drops root for the nobody account, runs a function there and hands its result
 * back as the exit status.
 */
#include "posix/as_nobody.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "posix/other_user_listener.h"

namespace vyn::test {

pid_t start_as_nobody(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  // The user id goes last: once it is given up, the process may no longer change its groups.
  if (::setgroups(0, nullptr) != 0 || ::setresgid(OtherUserListener::kNobody, OtherUserListener::kNobody,
                                                  OtherUserListener::kNobody) != 0 ||
      ::setresuid(OtherUserListener::kNobody, OtherUserListener::kNobody, OtherUserListener::kNobody) != 0)
    ::_exit(kCouldNotBecomeNobody);
  // _exit: the parent's GoogleTest state and static objects are not this child's to end.
  ::_exit(body());
}

int wait_for_child(pid_t child) {
  // waitpid(-1) would wait for any child and could reap another one's status.
  if (child < 0) return -1;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_as_nobody(const std::function<int()>& body) { return wait_for_child(start_as_nobody(body)); }

NobodyChild::~NobodyChild() {
  // kill with -1 would signal every process it may reach, and with 0 this process's own group.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  wait_for_child(pid_);
}

}  // namespace vyn::test
