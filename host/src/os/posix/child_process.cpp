#include "os/process.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "os/posix/guardian_tie.h"

namespace vyn::os {

namespace {

int exit_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);  // as shells report it
  return -1;
}

int exit_status(const ChildExit& exit) {
  return exit.kind == ChildExit::Kind::code ? static_cast<int>(exit.value) : 128 + static_cast<int>(exit.value);
}

}  // namespace

std::optional<int> ChildProcess::wait(std::optional<std::chrono::milliseconds> limit) {
  if (!held_) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds::zero());
  if (tie_) {
    // The guardian keeps the child; we learn of its end from the reports.
    for (;;) {
      if (auto ended = tied_exit(*tie_)) return exit_status(*ended);
      if (limit && std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  const auto pid = static_cast<pid_t>(id_);
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, limit ? WNOHANG : 0);
    if (got == pid) {
      held_ = false;  // reaped: the id is free for others from now on
      return exit_status(status);
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {  // not our child after all (ECHILD): nothing left to hold
      held_ = false;
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::optional<ChildExit> ChildProcess::peek_exit() const {
  if (!held_) return std::nullopt;
  if (tie_) return tied_exit(*tie_);
  siginfo_t info{};
  // WNOWAIT leaves the child a zombie: its id stays reserved until the shutdown reaps it.
  while (::waitid(P_PID, static_cast<id_t>(id_), &info, WEXITED | WNOWAIT | WNOHANG) != 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (info.si_pid == 0) return std::nullopt;  // still running
  if (info.si_code == CLD_EXITED) return ChildExit{ChildExit::Kind::code, static_cast<std::uint32_t>(info.si_status)};
  return ChildExit{ChildExit::Kind::signal, static_cast<std::uint32_t>(info.si_status)};
}

void ChildProcess::end_tied_tree() {
  if (!held_ || !tie_) return;
  end_tied(*tie_);
  held_ = false;
}

void ChildProcess::release() {
  if (tie_) {
    // Letting a tied child go ends its tree: nothing of it may outlive its owner.
    end_tied_tree();
    tie_.reset();
    return;
  }
  if (!held_) return;
  int status = 0;
  // One that still runs is left alone.
  ::waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
  held_ = false;
}

}  // namespace vyn::os
