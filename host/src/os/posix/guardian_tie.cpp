#include "os/posix/guardian_tie.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/error_text.h"
#include "os/exe_path.h"
#include "os/posix/guardian_link.h"
#include "os/posix/spawn_child.h"

namespace vyn::os {

namespace {

using namespace std::chrono_literals;
using guardian::Report;

// The guardian answers at once; this only bounds a guardian that hangs.
constexpr auto kStartLimit = 10s;
// It gives up on a process that will not go after 10 s itself.
constexpr auto kEndLimit = 15s;

// The tie a fatal stop ends (the last one made). A tie is closed or destroyed only under
// this lock, so the fatal stop may use the one it finds while it holds the lock.
std::mutex registry_mu;
ChildTie* registered = nullptr;

// The caller holds registry_mu.
void close_lifeline(ChildTie& tie) {
  if (tie.lifeline < 0) return;
  ::close(tie.lifeline);
  tie.lifeline = -1;
}

// A guardian that started the service ends with status 0 (see guardian/main.cpp); any other
// exit status, or a crash, is a fault of its own (in a test build, a sanitizer's report,
// which it wrote to our standard error). Said on our standard error, where a test run sees
// it; the guardian did its work all the same, or the tree ends with us.
void tell_guardian_status(int status) {
  std::string line;
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    line = "the service's guardian failed: exit status " + std::to_string(WEXITSTATUS(status)) + "\n";
  } else if (WIFSIGNALED(status) && guardian::is_failure_signal(WTERMSIG(status))) {
    // Any other signal: ended from outside, or by us after it hung.
    line = "the service's guardian failed: signal " + std::to_string(WTERMSIG(status)) + "\n";
  }
  if (line.empty()) return;
  [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
}

// Waits up to `limit` for the guardian to end and reaps it; kills it after that. Its
// status, or nullopt when it was not ours to reap.
std::optional<int> reap_guardian(pid_t guardian, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(guardian, &status, WNOHANG);
    if (got == guardian) return status;
    if (got < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() > deadline) {
      // Still ours (not reaped), so the id is certainly the guardian's.
      ::kill(guardian, SIGKILL);
      while (::waitpid(guardian, &status, 0) < 0 && errno == EINTR) {
      }
      return status;
    }
    std::this_thread::sleep_for(2ms);
  }
}

// Our copy of `fd` at or above `floor`, close-on-exec, so that the guardian's descriptors
// 2 to 4 can be filled in any order.
Fd lifted(int fd, int floor) { return Fd(::fcntl(fd, F_DUPFD_CLOEXEC, floor)); }

std::optional<Report> read_report(int fd, std::chrono::milliseconds limit) {
  pollfd p{fd, POLLIN, 0};
  int ready;
  do ready = ::poll(&p, 1, static_cast<int>(limit.count()));
  while (ready < 0 && errno == EINTR);
  if (ready <= 0) return std::nullopt;
  Report r;
  ssize_t n;
  do n = ::read(fd, &r, sizeof r);
  while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof r)) return std::nullopt;
  return r;
}

}  // namespace

void ChildTieDeleter::operator()(ChildTie* tie) const {
  std::lock_guard lock(registry_mu);
  if (registered == tie) registered = nullptr;
  close_lifeline(*tie);
  delete tie;
}

std::optional<ChildExit> tied_exit(ChildTie& tie) {
  while (!tie.ended) {
    Report r;
    const ssize_t n = ::read(tie.report.get(), &r, sizeof r);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      // Both guardian processes are gone without a word of the service's end: killed from
      // outside. Whichever went last ended the tree first, so the service is gone too.
      tie.ended = ChildExit{ChildExit::Kind::signal, static_cast<std::uint32_t>(SIGKILL)};
      break;
    }
    if (n != static_cast<ssize_t>(sizeof r)) break;
    if (r.kind == Report::exited)
      tie.ended = ChildExit{ChildExit::Kind::code, static_cast<std::uint32_t>(r.value)};
    else if (r.kind == Report::killed)
      tie.ended = ChildExit{ChildExit::Kind::signal, static_cast<std::uint32_t>(r.value)};
  }
  return tie.ended;
}

void end_tied(ChildTie& tie) {
  {
    std::lock_guard lock(registry_mu);
    close_lifeline(tie);
  }
  if (tie.guardian == 0) return;
  const auto status = reap_guardian(std::exchange(tie.guardian, 0), kEndLimit);
  // Before its report pipe is kept, the start failed, and the caller says why.
  if (status && tie.report) tell_guardian_status(*status);
}

void end_tied_tree_now() {
  // A fatal stop may come from a thread that holds the lock (it never should); then the
  // guardian still ends the tree once this process is gone.
  std::unique_lock lock(registry_mu, std::try_to_lock);
  if (!lock.owns_lock() || !registered || registered->guardian == 0) return;
  close_lifeline(*registered);
  const pid_t guardian = std::exchange(registered->guardian, 0);
  lock.unlock();
  if (const auto status = reap_guardian(guardian, kEndLimit)) tell_guardian_status(*status);
}

Result<ChildWithErrorPipe> start_tied_with_error_pipe(const ChildCommand& command) {
  const auto exe = current_exe_path();
  if (!exe) return std::unexpected(exe.error());
  // Close-on-exec from the start: a child that another thread starts meanwhile must get
  // none of these, or the pipes would never report their end.
  int error[2], lifeline[2], report[2];
  if (::pipe2(error, O_CLOEXEC) != 0) return std::unexpected(os_error(static_cast<std::uint32_t>(errno)));
  Fd error_read(error[0]), error_write(error[1]);
  if (::pipe2(lifeline, O_CLOEXEC) != 0) return std::unexpected(os_error(static_cast<std::uint32_t>(errno)));
  Fd lifeline_read(lifeline[0]), lifeline_write(lifeline[1]);
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(os_error(static_cast<std::uint32_t>(errno)));
  Fd report_read(report[0]), report_write(report[1]);
  // Only the read end: the service's standard error must block when full, never fail.
  if (::fcntl(error_read.get(), F_SETFL, ::fcntl(error_read.get(), F_GETFL) | O_NONBLOCK) != 0)
    return std::unexpected(os_error(static_cast<std::uint32_t>(errno)));

  constexpr int kFloor = guardian::kErrorFd + 1;
  const Fd err = lifted(error_write.get(), kFloor), life = lifted(lifeline_read.get(), kFloor),
           rep = lifted(report_write.get(), kFloor);
  if (!err || !life || !rep) return std::unexpected(os_error(static_cast<std::uint32_t>(errno)));
  // Our standard error becomes the guardian's; a launcher without one gives it the null device.
  const Fd own_error = lifted(STDERR_FILENO, kFloor);
  std::vector<HandedFd> handed = {
      {err.get(), guardian::kErrorFd}, {life.get(), guardian::kLifelineFd}, {rep.get(), guardian::kReportFd}};
  if (own_error) handed.push_back({own_error.get(), STDERR_FILENO});

  ChildCommand through;
  through.program = exe->parent_path() / guardian::kProgram;
  through.argv = {through.program.native(), command.program.native()};
  through.argv.insert(through.argv.end(), command.argv.begin(), command.argv.end());
  through.cwd = command.cwd;
  through.env = command.env;
  const auto guardian_pid = spawn_child(through, handed);
  if (!guardian_pid) return std::unexpected(Error{std::string(guardian::kProgram) + ": " + guardian_pid.error().message});

  auto tie = ChildTiePtr(new ChildTie);
  tie->guardian = *guardian_pid;
  tie->lifeline = lifeline_write.release();
  // Ours are closed now: the pipes end with the guardian and what it starts.
  report_write.reset();
  const auto first = read_report(report_read.get(), kStartLimit);
  if (!first || first->kind != Report::started) {
    end_tied(*tie);
    if (!first) return std::unexpected(Error{"the service's guardian did not start it"});
    const auto reason = error_text(static_cast<std::uint32_t>(first->value));
    switch (first->kind) {
      case Report::start_failed: return std::unexpected(Error{reason});
      case Report::no_subreaper:
        return std::unexpected(Error{"the service's guardian cannot take in what the service leaves behind: " + reason});
      case Report::no_signal_watch:
        return std::unexpected(Error{"the service's guardian cannot watch for signals: " + reason});
      default: return std::unexpected(Error{"the service's guardian did not start it"});
    }
  }
  if (::fcntl(report_read.get(), F_SETFL, ::fcntl(report_read.get(), F_GETFL) | O_NONBLOCK) != 0) {
    end_tied(*tie);
    return std::unexpected(os_error(static_cast<std::uint32_t>(errno)));
  }
  tie->report = std::move(report_read);
  {
    std::lock_guard lock(registry_mu);
    registered = tie.get();
  }
  return ChildWithErrorPipe{ChildProcess(static_cast<std::uint32_t>(first->value), 0, std::move(tie)),
                            PipeReader(error_read.release())};
}

}  // namespace vyn::os
